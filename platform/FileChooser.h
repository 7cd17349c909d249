#pragma once

// The desktop's open and save dialogs. Both are modal and answer once the user has decided.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace talvo {

struct OpenFilesRequest {
    /// Shown to the user above the files.
    QString message;
    /// Dialog filters such as "Audio and video (*.m4a *.mp3)"; empty: every file.
    QStringList nameFilters;
    bool allowsMultiple = true;
};

struct SaveFileRequest {
    QString message;
    /// The file name offered, without a folder.
    QString suggestedName;
    QStringList nameFilters;
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    /// The chosen files in the dialog's order; empty when the user cancelled. Never folders.
    virtual QList<QUrl> chooseFilesToOpen(const OpenFilesRequest& request) = 0;
    /// Where to save; nothing when the user cancelled.
    virtual std::optional<QUrl> chooseSaveLocation(const SaveFileRequest& request) = 0;
};

} // namespace talvo
