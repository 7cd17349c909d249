/*
 * Links in the static QML plugin and gives the resource URL of its page.
 */
#include "ui/vocabulary/VocabularyPage.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Talvo_VocabularyPlugin)

namespace talvo::vocabulary {

QUrl pageUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Talvo/Vocabulary/VocabularyPage.qml")); }

} // namespace talvo::vocabulary
