/*
 * Imports the page's static QML plugin and returns the page's resource URL.
 */
#include "ui/ask/AskPage.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Talvo_AskPlugin)

namespace talvo::ask {

QUrl pageUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Talvo/Ask/AskPage.qml")); }

} // namespace talvo::ask
