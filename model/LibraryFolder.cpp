// Where the library lives, apart from the rest of the library so that the MCP server can name the
// same folder without linking the application's store.

#include "model/Library.h"

#include <QStandardPaths>

namespace talvo {

QString Library::defaultBaseFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Talvo");
}

} // namespace talvo
