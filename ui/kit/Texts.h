#pragma once

// The fixed texts of the views that name keys or places of another desktop, adapted in one table to
// what a Linux user sees ("⌘," becomes "Ctrl+,"). Data (titles, names, transcripts) never goes
// through here.
// Main thread only, as the QML engine that reads it.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class Texts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// The text as shown on Linux: a whole-text entry of the table, else each key glyph followed by a
    /// key becomes the Linux name and a "+" ("⌥Space" → "Alt+Space"); anything else is unchanged.
    static QString adapted(const QString& text);
    Q_INVOKABLE QString adapt(const QString& text) const { return adapted(text); }

    /// What to do for key access ("Accessibility") where the desktop has no settings page to open.
    static QString accessibilityHowTo();
};

} // namespace talvo
