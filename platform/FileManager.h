#pragma once

// The desktop's file manager: shows files selected in their folder.

#include <QString>
#include <QStringList>

namespace talvo {

class FileManager {
public:
    virtual ~FileManager() = default;
    /// Shows the file at `path` selected in the file manager, or at least opens its folder. Returns at
    /// once; the file manager answers in its own time.
    virtual void showItem(const QString& path) = 0;
    /// Shows the files (of one folder) selected together; by default each on its own.
    virtual void showItems(const QStringList& paths) {
        for (const QString& path : paths)
            showItem(path);
    }
};

} // namespace talvo
