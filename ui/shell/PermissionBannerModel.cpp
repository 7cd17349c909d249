/*
 * Turns two permission states into the banner's flags and text, and passes its requests on to
 * Permissions. The getters read the grants afresh, so one changed() signal serves all the
 * properties.
 */
#include "ui/shell/PermissionBannerModel.h"

#include "model/Permissions.h"
#include "ui/kit/Texts.h"

namespace talvo {

PermissionBannerModel::PermissionBannerModel(Permissions& permissions, QObject* parent)
    : QObject(parent), m_permissions(permissions) {
    connect(&permissions, &Permissions::microphoneGrantedChanged, this, &PermissionBannerModel::changed);
    connect(&permissions, &Permissions::accessibilityGrantedChanged, this, &PermissionBannerModel::changed);
}

bool PermissionBannerModel::showMicrophone() const { return !m_permissions.microphoneGranted(); }
bool PermissionBannerModel::showAccessibility() const { return !m_permissions.accessibilityGranted(); }

void PermissionBannerModel::allowMicrophone() { m_permissions.requestMicrophoneSoon(); }

QString PermissionBannerModel::detail() const {
    if (m_howTo && showAccessibility())
        return Texts::accessibilityHowTo();
    return QStringLiteral("Accessibility lets Talvo notice the key and type into other apps.");
}

void PermissionBannerModel::allowAccessibility() {
    // The request runs first, so each press repeats it even once m_howTo is set. That flag is
    // never cleared; detail() shows the instructions only while access is missing.
    if (m_permissions.requestAccessibility() || m_howTo)
        return;
    m_howTo = true;
    emit changed();
}

} // namespace talvo
