#pragma once

// The notice on the overview while the microphone or the key access ("Accessibility") is missing, with
// one request per missing permission. Follows the permission poll; main thread only.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class Permissions;

class PermissionBannerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
    /// The banner shows: either permission is missing. Speech and screen capture never show it.
    Q_PROPERTY(bool visible READ visible NOTIFY changed FINAL)
    Q_PROPERTY(bool showMicrophone READ showMicrophone NOTIFY changed FINAL)
    Q_PROPERTY(bool showAccessibility READ showAccessibility NOTIFY changed FINAL)
    /// The banner's line: why key access matters, or, after "Allow" found no settings page to open,
    /// what to do in words.
    Q_PROPERTY(QString detail READ detail NOTIFY changed FINAL)

public:
    /// `permissions` must outlive the model.
    explicit PermissionBannerModel(Permissions& permissions, QObject* parent = nullptr);

    bool visible() const { return showMicrophone() || showAccessibility(); }
    bool showMicrophone() const;
    bool showAccessibility() const;
    QString detail() const;

    Q_INVOKABLE void allowMicrophone();
    /// Checks key access now; still missing, opens its settings page, or where there is none, the
    /// banner says what to do; refreshes in every case.
    Q_INVOKABLE void allowAccessibility();

signals:
    void changed();

private:
    Permissions& m_permissions;
    bool m_howTo = false;
};

} // namespace talvo
