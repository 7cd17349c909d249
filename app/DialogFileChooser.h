#pragma once

// The file chooser as Qt's file dialogs (the desktop's own where the platform theme offers one).

#include "platform/FileChooser.h"

namespace talvo {

class DialogFileChooser : public FileChooser {
public:
    QList<QUrl> chooseFilesToOpen(const OpenFilesRequest& request) override;
    std::optional<QUrl> chooseSaveLocation(const SaveFileRequest& request) override;
};

} // namespace talvo
