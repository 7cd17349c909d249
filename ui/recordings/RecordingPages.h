#pragma once

// The three recordings pages of the main window (meetings, voice notes, files) with the delete request
// they share: made together, handed to the window together. The views of one recording request
// deletions through `deleteRequest()`.

#include "ui/recordings/DeleteRequest.h"
#include "ui/recordings/RecordingsPageModel.h"

#include <functional>

namespace talvo {

class ShellWindow;

class RecordingPages {
public:
    struct Services {
        Library* library = nullptr;
        AppState* appState = nullptr;
        Recorder* recorder = nullptr;
        const Clock* clock = nullptr;
        std::function<void()> chooseFilesToTranscribe;
        std::function<void()> scheduleWidgetRefresh;
    };

    /// Every pointer must be set and outlive the pages.
    explicit RecordingPages(const Services& services);

    /// Gives the window the page of each kind's section.
    void addTo(ShellWindow& window);

    DeleteRequest& deleteRequest() { return m_deleteRequest; }
    RecordingsPageModel& page(RecordingKind kind);

private:
    DeleteRequest m_deleteRequest;
    RecordingsPageModel m_meetings;
    RecordingsPageModel m_notes;
    RecordingsPageModel m_files;
};

} // namespace talvo
