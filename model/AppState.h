#pragma once

// The main window's navigation state: the section it shows, the selected recording and the onboarding
// flag. One instance, made at start-up and used on the main thread; setters notify only on a change.

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace talvo {

class Library;
class WindowHost;

/// The sections of the main window, in sidebar order.
enum class SidebarItem { overview, history, meetings, notes, files, ask, vocabulary };

inline constexpr SidebarItem allSidebarItems[] = {
    SidebarItem::overview, SidebarItem::history, SidebarItem::meetings,  SidebarItem::notes,
    SidebarItem::files,    SidebarItem::ask,     SidebarItem::vocabulary};

/// The section's title: the main window's title and the View menu's label.
QString title(SidebarItem item);
/// The stable name of the section ("overview", "history", ...), used by QML and stored nowhere else.
QString rawValue(SidebarItem item);
/// The section of an exact raw value; any other text (other case included) gives none.
std::optional<SidebarItem> sidebarItemFromRaw(const QString& raw);
/// The short label of the section's row in the sidebar.
QString railLabel(SidebarItem item);
/// The symbol name of the section's row in the sidebar.
QString symbol(SidebarItem item);

class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(talvo::SidebarItem sidebar READ sidebar WRITE setSidebar NOTIFY sidebarChanged)
    Q_PROPERTY(QUuid selectedRecording READ selectedRecording NOTIFY selectedRecordingChanged)
    Q_PROPERTY(QUuid focusedDictation READ focusedDictation NOTIFY focusedDictationChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged)
public:
    /// Looks recordings up in `library`, which must outlive it.
    explicit AppState(const Library& library, QObject* parent = nullptr);

    SidebarItem sidebar() const { return m_sidebar; }
    void setSidebar(SidebarItem item);

    /// The selected recording; null when none is.
    QUuid selectedRecording() const { return m_selected; }

    void setSelectedRecording(const QUuid& id);

    /// A dictation the history page is asked to expand and scroll to; null when none. The page sets it
    /// back to null once it has done so.
    QUuid focusedDictation() const { return m_focused; }
    void setFocusedDictation(const QUuid& id);

    bool showOnboarding() const { return m_showOnboarding; }
    void setShowOnboarding(bool show);

    /// Switches to the list of the recording's kind and selects it; an unknown id changes nothing. Does
    /// not bring the window forward.
    void selectRecording(const QUuid& id);

    /// The main window, or null before it exists (then showing it does nothing). Not owned.
    WindowHost* windowHost() const { return m_host; }
    void setWindowHost(WindowHost* host) { m_host = host; }

    /// Brings the main window forward, opening it when it is closed.
    void showMainWindow();
    /// The user started the running application again: presents the main window (restored, raised,
    /// activated). A minimised or covered window counts as visible to the desktop, yet the user who
    /// starts Talvo from a launcher wants to see it.
    void reopen();

    /// Asks for the settings window (the rail's link, Ctrl+, in the main window, the tray's item); the
    /// settings window answers `settingsRequested` by opening or raising itself.
    void openSettings();

signals:
    void sidebarChanged();
    void selectedRecordingChanged();
    void focusedDictationChanged();
    void showOnboardingChanged();
    void settingsRequested();

private:
    const Library& m_library;
    WindowHost* m_host = nullptr;
    SidebarItem m_sidebar = SidebarItem::overview;
    QUuid m_selected;
    QUuid m_focused;
    bool m_showOnboarding = false;
};

} // namespace talvo
