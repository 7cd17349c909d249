#include "model/DamagedFile.h"

#include <QFile>
#include <QFileInfo>

namespace talvo {

std::optional<QString> keepDamagedFileAside(const QString& path, const QDateTime& now) {
    const QString stamp = now.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'");
    const QString base = path + QStringLiteral(".damaged-") + stamp;
    QString target = base;
    // A dangling link counts as taken too: renaming onto it would replace the link.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    if (!QFile::rename(path, target))
        return std::nullopt;
    return target;
}

} // namespace talvo
