#include "ui/shell/PermissionBannerModel.h"

#include "model/Permissions.h"


namespace talvo {

PermissionBannerModel::PermissionBannerModel(Permissions& permissions, QObject* parent)
    : QObject(parent), m_permissions(permissions) {
    connect(&permissions, &Permissions::microphoneGrantedChanged, this, &PermissionBannerModel::changed);
    connect(&permissions, &Permissions::accessibilityGrantedChanged, this, &PermissionBannerModel::changed);
}

bool PermissionBannerModel::showMicrophone() const { return !m_permissions.microphoneGranted(); }
bool PermissionBannerModel::showAccessibility() const { return !m_permissions.accessibilityGranted(); }

void PermissionBannerModel::allowMicrophone() { m_permissions.requestMicrophoneSoon(); }

void PermissionBannerModel::allowAccessibility() { m_permissions.requestAccessibility(); }

} // namespace talvo
