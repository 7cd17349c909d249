/*
 * Gives each window section its fixed texts and holds the navigation state that views observe. A
 * setter stores the new value before it emits, so a handler that reads the state back sees the
 * change. Picking a recording takes its kind from the library and then runs through the section
 * setter and the selection setter. Showing the window is handed to the host, while settings are
 * asked for by signal alone.
 */
#include "model/AppState.h"
#include "model/SidebarTitles.h"

#include "model/Library.h"
#include "model/WindowHost.h"

namespace talvo {

QString title(SidebarItem item) {
    return sidebarTitle(item);
}

QString rawValue(SidebarItem item) {
    switch (item) {
    case SidebarItem::overview:
        return QStringLiteral("overview");
    case SidebarItem::history:
        return QStringLiteral("history");
    case SidebarItem::meetings:
        return QStringLiteral("meetings");
    case SidebarItem::notes:
        return QStringLiteral("notes");
    case SidebarItem::files:
        return QStringLiteral("files");
    case SidebarItem::ask:
        return QStringLiteral("ask");
    case SidebarItem::vocabulary:
        return QStringLiteral("vocabulary");
    }
    // Reached only by a value outside the enumeration. With no default label above, a compiler can
    // warn when a new section lacks a case.
    return {};
}

std::optional<SidebarItem> sidebarItemFromRaw(const QString& raw) {
    // Searches through rawValue, so both directions share one table. A section left out of
    // allSidebarItems would never be found here.
    for (SidebarItem item : allSidebarItems)
        if (rawValue(item) == raw)
            return item;
    return std::nullopt;
}

QString railLabel(SidebarItem item) {
    switch (item) {
    case SidebarItem::notes:
        return QStringLiteral("Notes");
    case SidebarItem::ask:
        return QStringLiteral("Ask");
    case SidebarItem::vocabulary:
        return QStringLiteral("Words");
    // Sections without a shorter label fall back on their full title.
    default:
        return title(item);
    }
}

QString symbol(SidebarItem item) {
    switch (item) {
    case SidebarItem::overview:
        return QStringLiteral("house.fill");
    case SidebarItem::history:
        return QStringLiteral("clock.fill");
    case SidebarItem::meetings:
        return QStringLiteral("person.2.fill");
    case SidebarItem::notes:
        return QStringLiteral("mic.fill");
    case SidebarItem::files:
        return QStringLiteral("waveform");
    case SidebarItem::ask:
        return QStringLiteral("sparkles");
    case SidebarItem::vocabulary:
        return QStringLiteral("character.book.closed.fill");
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
    // The section changes before the selection: picking a note while meetings are shown emits
    // sidebarChanged first, with the old selection still in place, then selectedRecordingChanged.
    // If the section is already the right one, only the second can fire.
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
    setSelectedRecording(id);
}

// The id is stored without a lookup in the library; a null id clears the selection.
void AppState::setSelectedRecording(const QUuid& id) {
    if (m_selected == id)
        return;
    m_selected = id;
    emit selectedRecordingChanged();
}

void AppState::setFocusedDictation(const QUuid& id) {
    // An id equal to the stored one is dropped, so asking for the same dictation twice notifies
    // again only if the focus was reset to null in between.
    if (m_focused == id)
        return;
    m_focused = id;
    emit focusedDictationChanged();
}

void AppState::showMainWindow() {
    if (m_host)
        m_host->showMainWindow();
}

void AppState::reopen() {
    showMainWindow();
}

void AppState::openSettings() {
    emit settingsRequested();
}

} // namespace talvo
