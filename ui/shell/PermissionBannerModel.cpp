#include "ui/shell/PermissionBannerModel.h"

#include "model/Permissions.h"

#include <QTimer>

namespace talvo {

PermissionBannerModel::PermissionBannerModel(Permissions& permissions, QObject* parent)
    : QObject(parent), m_permissions(permissions) {
    connect(&permissions, &Permissions::microphoneGrantedChanged, this, &PermissionBannerModel::changed);
    connect(&permissions, &Permissions::accessibilityGrantedChanged, this, &PermissionBannerModel::changed);
}

bool PermissionBannerModel::showMicrophone() const { return !m_permissions.microphoneGranted(); }
bool PermissionBannerModel::showAccessibility() const { return !m_permissions.accessibilityGranted(); }

void PermissionBannerModel::allowMicrophone() {
    // The request may show the desktop's prompt; the click returns first.
    QTimer::singleShot(0, &m_permissions, [p = &m_permissions] { p->requestMicrophone(); });
}

void PermissionBannerModel::allowAccessibility() {
    if (!m_permissions.accessibilityTrusted())
        m_permissions.openPrivacyPane(QString::fromLatin1(accessibilityPane));
    m_permissions.refreshPermissions();
}

} // namespace talvo
