#pragma once

#include "platform/FileChooser.h"

#include <functional>
#include <vector>

namespace talvo {

/// Answers with the files or the location a test sets (nothing: the user cancelled) and keeps the
/// requests.
class FakeFileChooser : public FileChooser {
public:
    QList<QUrl> chooseFilesToOpen(const OpenFilesRequest& request) override {
        openRequests.push_back(request);
        return filesToOpen;
    }
    std::optional<QUrl> chooseSaveLocation(const SaveFileRequest& request) override {
        saveRequests.push_back(request);
        if (whileAsking)
            whileAsking();
        return saveLocation;
    }

    /// Runs while a dialog is asking, as the user would look at the window behind it.
    std::function<void()> whileAsking;

    QList<QUrl> filesToOpen;
    std::optional<QUrl> saveLocation;
    std::vector<OpenFilesRequest> openRequests;
    std::vector<SaveFileRequest> saveRequests;
};

} // namespace talvo
