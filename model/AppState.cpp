#include "model/AppState.h"

#include "model/Library.h"
#include "model/WindowHost.h"

namespace talvo {

QString title(SidebarItem item) {
    switch (item) {
    case SidebarItem::overview:
        return QStringLiteral("Overview");
    case SidebarItem::history:
        return QStringLiteral("History");
    case SidebarItem::meetings:
        return QStringLiteral("Meetings");
    case SidebarItem::notes:
        return QStringLiteral("Voice Notes");
    case SidebarItem::files:
        return QStringLiteral("Files");
    case SidebarItem::ask:
        return QStringLiteral("Ask Talvo");
    case SidebarItem::vocabulary:
        return QStringLiteral("Dictionary & Snippets");
    }
    return {};
}

AppState::AppState(const Library& library, QObject* parent) : QObject(parent), m_library(library) {}

void AppState::setSidebar(SidebarItem item) {
    if (item == m_sidebar)
        return;
    m_sidebar = item;
    emit sidebarChanged();
}

void AppState::setShowOnboarding(bool show) {
    if (show == m_showOnboarding)
        return;
    m_showOnboarding = show;
    emit showOnboardingChanged();
}

void AppState::selectRecording(const QUuid& id) {
    const auto recording = m_library.findRecording(id);
    if (!recording)
        return;
    switch (recording->kind) {
    case RecordingKind::meeting:
        setSidebar(SidebarItem::meetings);
        break;
    case RecordingKind::note:
        setSidebar(SidebarItem::notes);
        break;
    case RecordingKind::file:
        setSidebar(SidebarItem::files);
        break;
    }
    if (m_selected != id) {
        m_selected = id;
        emit selectedRecordingChanged();
    }
}

void AppState::showMainWindow() {
    if (m_host)
        m_host->showMainWindow();
}

void AppState::reopen() {
    if (m_host && !m_host->hasVisibleWindow())
        m_host->showMainWindow();
}

} // namespace talvo
