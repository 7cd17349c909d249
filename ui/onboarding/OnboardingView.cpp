/*
 * Links the sheet's static QML plugin in and gives the address of its view.
 */
#include "ui/onboarding/OnboardingView.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Talvo_OnboardingPlugin)

namespace talvo::onboarding {

QUrl viewUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Talvo/Onboarding/OnboardingView.qml")); }

} // namespace talvo::onboarding
