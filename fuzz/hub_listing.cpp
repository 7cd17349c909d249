// The model hub's file list as an install reads it, and where each listed file would be written: a path
// is taken only when it stays inside the model's folder, and the relative path joins back to the listed
// one.

#include "fuzz/FuzzSupport.h"
#include "speechmodels/FileDownloader.h"
#include "speechmodels/ModelManager.h"
#include "speechmodels/RemoteFile.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QList<RemoteFile> listing;
    try {
        listing = RemoteFile::decodeListing(fuzz::bytes(data, size));
    } catch (const DownloadError&) {
        return 0;
    }
    QStringList folders{QString(), QStringLiteral("ggml")};
    for (const ModelManager::Model& model : ModelManager::catalog())
        folders << model.folder;
    for (const RemoteFile& file : listing) {
        FUZZ_EXPECT(!file.size || (*file.size >= 0 && *file.size <= (qint64(1) << 53)),
                    "a size out of range");
        for (const QString& folder : folders) {
            const std::optional<QString> relative = RemoteFile::relativePath(folder, file.path);
            if (!relative)
                continue;
            const std::string where = (folder + QStringLiteral(" | ") + file.path).toStdString();
            FUZZ_EXPECT(!relative->isEmpty() && !relative->startsWith(u'/'), where);
            FUZZ_EXPECT(!relative->contains(u'\\') && !relative->contains(QChar(0)), where);
            for (const QString& segment : relative->split(u'/'))
                FUZZ_EXPECT(!segment.isEmpty() && segment != u"." && segment != u"..", where);
            FUZZ_EXPECT((folder.isEmpty() ? *relative : folder + u'/' + *relative) == file.path, where);
        }
    }
    return 0;
}
