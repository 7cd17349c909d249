/*
 * Imports the Talvo.Overview QML plugin into the program and gives its page's resource address.
 */
#include "ui/overview/OverviewPage.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Talvo_OverviewPlugin)

namespace talvo::overview {

QUrl pageUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Talvo/Overview/OverviewPage.qml")); }

} // namespace talvo::overview
