/*
 * Builds the meetings, voice notes and files pages from one set of services and hands them to the
 * window, which gets the same page URL for all three but a separate model for each.
 */
#include "ui/recordings/RecordingPages.h"

#include "model/AppState.h"
#include "ui/recordings/RecordingsPage.h"
#include "ui/shell/ShellWindow.h"

namespace talvo {

namespace {

RecordingsPageModel::Services pageServices(const RecordingPages::Services& s, DeleteRequest& request) {
    RecordingsPageModel::Services out;
    out.library = s.library;
    out.appState = s.appState;
    out.recorder = s.recorder;
    out.clock = s.clock;
    out.deleteRequest = &request;
    out.chooseFilesToTranscribe = s.chooseFilesToTranscribe;
    out.scheduleWidgetRefresh = s.scheduleWidgetRefresh;
    return out;
}

} // namespace

// The pages take the address of m_deleteRequest, so it must stay declared before them: members are
// built in declaration order and destroyed in reverse.
RecordingPages::RecordingPages(const Services& services)
    : m_meetings(RecordingKind::meeting, pageServices(services, m_deleteRequest)),
      m_notes(RecordingKind::note, pageServices(services, m_deleteRequest)),
      m_files(RecordingKind::file, pageServices(services, m_deleteRequest)) {}

void RecordingPages::addTo(ShellWindow& window) {
    window.setPage(rawValue(SidebarItem::meetings), recordings::pageUrl(), &m_meetings);
    window.setPage(rawValue(SidebarItem::notes), recordings::pageUrl(), &m_notes);
    window.setPage(rawValue(SidebarItem::files), recordings::pageUrl(), &m_files);
}

RecordingsPageModel& RecordingPages::page(RecordingKind kind) {
    switch (kind) {
    case RecordingKind::meeting:
        return m_meetings;
    case RecordingKind::note:
        return m_notes;
    // Files are returned after the switch, so every path has a result.
    case RecordingKind::file:
        break;
    }
    return m_files;
}

} // namespace talvo
