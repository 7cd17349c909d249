/*
 * Imports the page's QML plugin and gives the resource URL of its QML.
 */
#include "ui/recordings/RecordingsPage.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Talvo_RecordingsPlugin)

namespace talvo::recordings {

QUrl pageUrl() {
    return QUrl(QStringLiteral("qrc:/qt/qml/Talvo/Recordings/RecordingsPage.qml"));
}

} // namespace talvo::recordings
