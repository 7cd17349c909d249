#include "ui/recordings/RecordingPages.h"

#include "model/AppState.h"
#include "ui/recordings/RecordingsPage.h"
#include "ui/shell/ShellWindow.h"

namespace talvo {

namespace {

InspectorContext::Services inspectorServices(const RecordingPages::Services& s, DeleteRequest& request) {
    InspectorContext::Services out = s.inspector;
    out.deleteRequest = &request;
    return out;
}

RecordingsPageModel::Services pageServices(const RecordingPages::Services& s, DeleteRequest& request,
                                           InspectorContext& inspector) {
    RecordingsPageModel::Services out;
    out.library = s.library;
    out.appState = s.appState;
    out.recorder = s.recorder;
    out.clock = s.clock;
    out.deleteRequest = &request;
    out.inspector = s.inspector.library ? &inspector : nullptr;
    out.chooseFilesToTranscribe = s.chooseFilesToTranscribe;
    out.scheduleWidgetRefresh = s.scheduleWidgetRefresh;
    out.soundServer = s.soundServer;
    out.timers = s.timers;
    out.enqueue = s.enqueue;
    return out;
}

} // namespace

RecordingPages::RecordingPages(const Services& services)
    : m_inspector(inspectorServices(services, m_deleteRequest)),
      m_meetings(RecordingKind::meeting, pageServices(services, m_deleteRequest, m_inspector)),
      m_notes(RecordingKind::note, pageServices(services, m_deleteRequest, m_inspector)),
      m_files(RecordingKind::file, pageServices(services, m_deleteRequest, m_inspector)) {}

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
    case RecordingKind::file:
        break;
    }
    return m_files;
}

} // namespace talvo
