#pragma once

// The three recordings pages of the main window (meetings, voice notes, files) with the delete request
// they share: made together, handed to the window together. The views of one recording request
// deletions through `deleteRequest()`.

#include "ui/recordings/DeleteRequest.h"
#include "ui/recordings/RecordingInspector.h"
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
        /// What the inspectors use; its delete request is the pages' own.
        InspectorContext::Services inspector;
        /// Where a recording's page plays its audio, and the timers that pace its position.
        std::shared_ptr<SoundServer> soundServer;
        MonotonicClock* timers = nullptr;
        /// Queues a recording for transcription.
        std::function<void(const QUuid&)> enqueue;
    };

    /// Every pointer and function must be set and outlive the pages.
    explicit RecordingPages(const Services& services);

    /// Gives the window the page of each kind's section.
    void addTo(ShellWindow& window);

    DeleteRequest& deleteRequest() { return m_deleteRequest; }
    InspectorContext& inspector() { return m_inspector; }
    RecordingsPageModel& page(RecordingKind kind);

private:
    DeleteRequest m_deleteRequest;
    InspectorContext m_inspector;
    RecordingsPageModel m_meetings;
    RecordingsPageModel m_notes;
    RecordingsPageModel m_files;
};

} // namespace talvo
