/*
 * Imports the page's static QML plugin and gives the page's address in the resources.
 */
#include "ui/history/HistoryPage.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Talvo_HistoryPlugin)

namespace talvo::history {

QUrl pageUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Talvo/History/HistoryPage.qml")); }

} // namespace talvo::history
