#pragma once

// The tray icon's menu: what Talvo is doing (recording, listening or ready, with today's word count),
// hands-free dictation, recordings, file transcription, the dictation language, the five newest
// dictations to copy, and the way to the main window, the settings and out. It holds no state of its
// own: every row is read from the shared objects and follows their changes while the menu is open.
// A change touches only the rows it concerns; a clock tick rewrites the status row's text and nothing
// else, and level changes are not followed at all. Main thread only.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QPoint;

namespace talvo {

class AppState;
class DictationController;
class Library;
class Pasteboard;
class Permissions;
class Prefs;
class RecorderControl;

class TrayMenu : public QObject {
    Q_OBJECT
public:
    /// What the menu reads and acts on; every object must outlive the menu.
    struct Services {
        Library* library = nullptr;
        Prefs* prefs = nullptr;
        Permissions* permissions = nullptr;
        DictationController* dictation = nullptr;
        RecorderControl* recorder = nullptr;
        AppState* appState = nullptr;
        Pasteboard* pasteboard = nullptr;
        /// The "Transcribe File…" dialog and import of the application shell.
        std::function<void()> chooseFilesToTranscribe;
        /// The application's one way to end (a running recording is saved first).
        std::function<void()> quit;
    };

    static constexpr int recentCount = 5;
    /// The longest line a recent dictation gets, in user-perceived characters, ellipsis included.
    static constexpr int recentLength = 60;

    explicit TrayMenu(Services services, QObject* parent = nullptr);
    ~TrayMenu() override;

    QMenu* menu() const { return m_menu.get(); }

    /// How a row's text is written for whoever draws the menu. Qt's own menus read "&" as the mark of
    /// an access key ("&&" is one "&"). A menu exported over the bus (com.canonical.dbusmenu) reaches
    /// the panel with the first "&" turned into "_", and the panel reads "_" as that mark ("__" is one
    /// "_"), so user texts are written for it differently.
    enum class LabelForm { widget, bus };

    /// The status row: the recording with its clock, "Listening…", or the ready text.
    QString statusText() const;
    /// A dictation as its recent row shows it: one line, at most `recentLength` characters.
    static QString recentLine(const QString& text);
    /// `text` written so that `form`'s menus show it as it is, with no access key.
    static QString label(const QString& text, LabelForm form);

    /// The menu is exported over the bus (set once the tray is shown): user texts take the bus form,
    /// except while popup() shows the menu itself.
    void setExported(bool exported);
    /// Shows the menu itself at `pos` (a click on the icon).
    void popup(const QPoint& pos);

    /// The recorder started or stopped, or its kind changed.
    void recordingChanged();
    /// The recorder's clock moved.
    void clockTicked();

private:
    void updateStatus();
    void updateSetup();
    void updateDictation();
    void updateRecording();
    void updateLanguages();
    void updateRecent();
    void copyRecent(int row);
    void relabel();
    LabelForm form() const { return m_exported && !m_poppedUp ? LabelForm::bus : LabelForm::widget; }

    Services m_services;
    std::unique_ptr<QMenu> m_menu;
    bool m_exported = false;
    bool m_poppedUp = false;
    QAction* m_status = nullptr;
    int m_statusIcon = -1;
    QAction* m_finishSetup = nullptr;
    QAction* m_toggleDictation = nullptr;
    bool m_toggleStops = false;
    QAction* m_recordMeeting = nullptr;
    QAction* m_newVoiceNote = nullptr;
    QAction* m_stopRecording = nullptr;
    QAction* m_languageSeparator = nullptr;
    QMenu* m_languages = nullptr;
    QActionGroup* m_languageGroup = nullptr;
    QStringList m_languageIDs;
    QAction* m_recentSeparator = nullptr;
    QAction* m_recentHeader = nullptr;
    QList<QAction*> m_recent;
    QList<QUuid> m_recentIDs;
    QStringList m_recentLines;
};

} // namespace talvo
