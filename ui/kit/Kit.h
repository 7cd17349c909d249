#pragma once

// What the kit's components reach of the application from QML: the shared toast, the clipboard and
// the icons of other applications. The application (or a test, or the gallery) makes one Kit and
// attaches it to each QML engine before loading anything; QML finds it as the `Kit` singleton.
// Main thread only, as the QML engines it is attached to.

#include "ui/kit/Toast.h"

#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace talvo {

class AppIcons;
class Pasteboard;

class Kit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(talvo::Toast* toast READ toast CONSTANT FINAL)

public:
    /// Every reference must outlive the kit.
    Kit(Toast& toast, Pasteboard& pasteboard, AppIcons& icons, QObject* parent = nullptr);

    /// Makes `kit` the `Kit` singleton of `engine`, adds the "appicon" and "shadow" image providers and the import
    /// path of the QML modules. Call before loading QML.
    static void attach(QQmlEngine& engine, Kit& kit);
    static Kit* create(QQmlEngine* engine, QJSEngine*);

    Toast* toast() const { return &m_toast; }

    /// Replaces the clipboard's content with `text` as plain text and shows `label` in the toast.
    Q_INVOKABLE void copy(const QString& text, const QString& label);
    /// The image source of the application's icon ("image://appicon/<id>"), or empty when the
    /// application or its icon is not found.
    Q_INVOKABLE QString appIconSource(const QString& desktopId) const;

private:
    Toast& m_toast;
    Pasteboard& m_pasteboard;
    AppIcons& m_icons;
};

/// Serves "image://appicon/<desktop id>" from AppIcons.
class AppIconProvider : public QQuickImageProvider {
public:
    explicit AppIconProvider(AppIcons& icons);
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    AppIcons& m_icons;
};

} // namespace talvo
