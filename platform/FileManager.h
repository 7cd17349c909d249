#pragma once

// The desktop's file manager: shows a file selected in its folder.

#include <QString>

namespace talvo {

class FileManager {
public:
    virtual ~FileManager() = default;
    /// Shows the file at `path` selected in the file manager, or at least opens its folder. Returns at
    /// once; the file manager answers in its own time.
    virtual void showItem(const QString& path) = 0;
};

} // namespace talvo
