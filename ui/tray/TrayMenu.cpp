/*
 * Builds the tray menu once and afterwards only changes its rows in place; just the language
 * entries are made anew, when their list changes. The constructor creates the rows, connects them
 * to the services and then runs every update function once for the first state. Later, signals
 * from the permissions, dictation, prefs and library call the update functions they concern, while
 * recordingChanged() and clockTicked() are called from outside. Recent texts and language names
 * are kept unescaped, since relabel() must write them again whenever the menu changes between its
 * exported and its popped-up form.
 */
#include "ui/tray/TrayMenu.h"

#include "ui/tray/TrayGlyphs.h"

#include "dictation/DictationController.h"
#include "model/Permissions.h"
#include "model/AppState.h"
#include "model/DictationLanguages.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/RecorderControl.h"
#include "model/TextUnits.h"
#include "model/WindowHost.h"
#include "platform/Pasteboard.h"
#include "speech/SpeechError.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace talvo {

namespace {

// The tints the rows' symbols carry on any palette.
const QColor recordRed = QColor::fromRgbF(0.93f, 0.29f, 0.36f);
const QColor accentBlue = QColor::fromRgbF(0.18f, 0.48f, 0.98f);

enum StatusIcon { recordingIcon, waveformIcon };

QAction* addRow(QMenu& menu, const QString& title, const QString& symbol, std::function<void()> run,
                std::optional<QColor> tint = std::nullopt) {
    QAction* action = menu.addAction(symbol.isEmpty() ? QIcon() : symbolIcon(symbol, tint), title);
    // The menu is the connection's context, so the handler goes when the menu does.
    QObject::connect(action, &QAction::triggered, &menu, [run = std::move(run)] { run(); });
    return action;
}

// The hint shows the shortcut of the main menu's command; inside the open menu only, so it never
// competes with that command.
void showShortcut(QAction* action, const QString& keys) {
    action->setShortcut(QKeySequence(keys));
    action->setShortcutContext(Qt::WidgetShortcut);
}

} // namespace

TrayMenu::TrayMenu(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_menu(std::make_unique<QMenu>()) {
    QMenu& menu = *m_menu;
    AppState* app = m_services.appState;

    m_status = menu.addAction(QString());
    m_status->setEnabled(false);
    m_finishSetup = addRow(menu, QStringLiteral("Finish Setup…"), QString(), [app] {
        // The state is set first, so that the window comes up with the onboarding already asked
        // for.
        app->setShowOnboarding(true);
        app->showMainWindow();
    });
    menu.addSeparator();

    DictationController* dictation = m_services.dictation;
    // Title and icon stay empty until updateDictation() fills them; it takes the empty title as
    // the sign of its first run.
    m_toggleDictation = addRow(menu, QString(), QString(), [dictation] { dictation->toggleHandsFree(); });
    showShortcut(m_toggleDictation, QStringLiteral("Ctrl+Shift+D"));
    RecorderControl* recorder = m_services.recorder;
    // Each request is a task nobody keeps; the recorder's own state tells how it went.
    m_stopRecording = addRow(
        menu, QStringLiteral("Stop Recording"), QStringLiteral("stop.circle.fill"), [recorder] { recorder->stop(); },
        recordRed);
    m_recordMeeting = addRow(menu, QStringLiteral("Record Meeting"), QStringLiteral("person.2.wave.2"),
                             [recorder] { recorder->start(RecordingKind::meeting, std::nullopt); });
    m_newVoiceNote = addRow(menu, QStringLiteral("New Voice Note"), QStringLiteral("waveform.and.mic"),
                            [recorder] { recorder->start(RecordingKind::note, std::nullopt); });
    addRow(menu, QStringLiteral("Transcribe File…"), QStringLiteral("doc.badge.plus"),
           [this] {
               // The callback may be unset, and the row then does nothing. It is looked up at the
               // click, not when the menu is built.
               if (m_services.chooseFilesToTranscribe)
                   m_services.chooseFilesToTranscribe();
           });

    m_languageSeparator = menu.addSeparator();
    m_languages = menu.addMenu(symbolIcon(QStringLiteral("globe")), QStringLiteral("Language"));
    showShortcut(m_languages->menuAction(), QStringLiteral("Ctrl+Shift+L"));
    m_languageGroup = new QActionGroup(m_languages);
    // Checking one language unchecks the one before.
    m_languageGroup->setExclusive(true);

    m_recentSeparator = menu.addSeparator();
    m_recentHeader = menu.addAction(QStringLiteral("Recent — click to copy"));
    m_recentHeader->setEnabled(false);
    // A fixed number of rows is made here and later hidden or shown, never removed, so the index
    // each handler captures keeps naming the same row and the same place in m_recentIDs.
    for (int row = 0; row < recentCount; ++row) {
        m_recent.append(addRow(menu, QString(), QString(), [this, row] { copyRecent(row); }));
        m_recentIDs.append(QUuid());
    }

    menu.addSeparator();
    addRow(menu, QStringLiteral("Open Talvo"), QString(), [app] { app->showMainWindow(); });
    addRow(menu, QStringLiteral("Settings…"), QString(), [app] {
        // There may be no window host yet, and the request is then dropped.
        if (WindowHost* host = app->windowHost())
            host->openSettings();
    });
    addRow(menu, QStringLiteral("Quit"), QString(), [this] {
        if (m_services.quit)
            m_services.quit();
    });

    connect(&menu, &QMenu::aboutToHide, this, [this] {
        // Only a menu opened by popup() needs its labels put back when it hides; the flag is
        // cleared before relabel() so that the labels are written for the closed menu.
        if (!m_poppedUp)
            return;
        m_poppedUp = false;
        relabel();
    });

    Permissions* permissions = m_services.permissions;
    connect(permissions, &Permissions::microphoneGrantedChanged, this, &TrayMenu::updateSetup);
    connect(permissions, &Permissions::accessibilityGrantedChanged, this, &TrayMenu::updateSetup);
    connect(dictation, &DictationController::phaseChanged, this, [this] {
        updateStatus();
        updateDictation();
    });
    Prefs* prefs = m_services.prefs;
    connect(prefs, &Prefs::triggerChanged, this, &TrayMenu::updateStatus);
    connect(prefs, &Prefs::localeIDChanged, this, &TrayMenu::updateLanguages);
    connect(prefs, &Prefs::favoriteLanguagesChanged, this, &TrayMenu::updateLanguages);
    // The status line counts today's words, so a changed library touches it as well as the recent
    // rows.
    connect(m_services.library, &Library::dictationsChanged, this, [this] {
        updateStatus();
        updateRecent();
    });

    // Run last, when all the rows exist: the update functions use the row pointers without a null
    // test.
    updateStatus();
    updateSetup();
    updateDictation();
    updateRecording();
    updateLanguages();
    updateRecent();
}

TrayMenu::~TrayMenu() = default;

QString TrayMenu::statusText() const {
    const RecorderControl& recorder = *m_services.recorder;
    // A recording wins over a listening dictation, the same order the tray icon uses.
    if (recorder.isRecording()) {
        const bool meeting = recorder.activeKind() == RecordingKind::meeting;
        return (meeting ? QStringLiteral("Recording meeting — ") : QStringLiteral("Recording note — ")) +
               timeLabel(recorder.elapsed());
    }
    if (m_services.dictation->phase().isListening())
        return QStringLiteral("Listening…");
    return QStringLiteral("Talvo is ready — Hold ") + m_services.prefs->triggerName() +
           QStringLiteral(" to dictate · ") + QString::number(m_services.library->wordsToday()) +
           QStringLiteral(" words today");
}

QString TrayMenu::recentLine(const QString& text) {
    // Every kind of line break becomes one space; a tab would split the row into a shortcut column.
    QString line = text;
    // The pair goes first. Taken one character at a time, "a\r\nb" would get two spaces instead of
    // one.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : line) {
        switch (c.unicode()) {
        case u'\n': case u'\r': case u'\t': case u'\v': case u'\f': case 0x85: case 0x2028: case 0x2029:
            c = u' ';
            break;
        default:
            break;
        }
    }
    if (text::graphemeCount(line) > recentLength) {
        // One place is given up for the ellipsis, so the result stays within recentLength
        // graphemes. Trimming keeps a cut after a space from giving "word …" in place of "word…".
        line = text::leftGraphemes(line, recentLength - 1).trimmed() + QStringLiteral("…");
        // In a left-to-right menu the ellipsis would land right of a right-to-left text, at its
        // beginning; the mark keeps it at the text's end.
        if (line.isRightToLeft())
            line += QChar(0x200F);
    }
    return line;
}

// Escapes characters that a menu would read as shortcut marks. "R&D & a_b" becomes "R&&D && a_b"
// for a widget, where each "&" counts, and "R&&D & a__b" for export, where each "_" and only the
// first "&" are doubled.
QString TrayMenu::label(const QString& text, LabelForm form) {
    QString out = text;
    if (form == LabelForm::widget)
        return out.replace(u'&', QStringLiteral("&&"));
    out.replace(u'_', QStringLiteral("__"));
    // Only the first "&" is turned into "_" on the way out; doubled, it arrives as "_&", a plain "&".
    const qsizetype amp = out.indexOf(u'&');
    if (amp >= 0)
        out.insert(amp, u'&');
    return out;
}

void TrayMenu::setExported(bool exported) {
    if (exported == m_exported)
        return;
    m_exported = exported;
    relabel();
}

void TrayMenu::popup(const QPoint& pos) {
    // A second click while the menu is open changes nothing. Otherwise the labels are rewritten
    // before the menu appears, so that it opens with the right ones.
    if (m_menu->isVisible())
        return;
    m_poppedUp = true;
    relabel();
    m_menu->popup(pos);
}

void TrayMenu::relabel() {
    for (int row = 0; row < recentCount; ++row)
        if (row < m_recentLines.size())
            m_recent[row]->setText(label(m_recentLines[row], form()));
    const QList<QAction*> languages = m_languageGroup->actions();
    // The group lists its actions in the order they were added, which is the order of
    // m_languageIDs, so one index serves both.
    for (qsizetype i = 0; i < languages.size(); ++i)
        languages[i]->setText(label(localeDisplayName(m_languageIDs[i]), form()));
}

void TrayMenu::recordingChanged() {
    updateStatus();
    updateRecording();
}

void TrayMenu::clockTicked() {
    // The clock is read only while it runs.
    if (m_services.recorder->isRecording())
        m_status->setText(statusText());
}

void TrayMenu::updateStatus() {
    m_status->setText(statusText());
    const int icon = m_services.recorder->isRecording() ? recordingIcon : waveformIcon;
    // The text is set at each call, but the icon is replaced only when its kind changes.
    if (icon == m_statusIcon)
        return;
    m_statusIcon = icon;
    m_status->setIcon(icon == recordingIcon ? symbolIcon(QStringLiteral("record.circle.fill"), recordRed)
                                            : symbolIcon(QStringLiteral("waveform"), accentBlue));
}

void TrayMenu::updateSetup() {
    const Permissions& permissions = *m_services.permissions;
    m_finishSetup->setVisible(!(permissions.microphoneGranted() && permissions.accessibilityGranted()));
}

void TrayMenu::updateDictation() {
    const bool stops = m_services.dictation->phase().isListening();
    // Without the test for an empty title, a first run that finds m_toggleStops already equal to
    // the phase would leave the row blank.
    if (m_toggleDictation->text().isEmpty() || stops != m_toggleStops) {
        m_toggleStops = stops;
        m_toggleDictation->setText(stops ? QStringLiteral("Stop Dictation") : QStringLiteral("Hands-free Dictation"));
        m_toggleDictation->setIcon(symbolIcon(stops ? QStringLiteral("stop.circle") : QStringLiteral("waveform")));
    }
}

void TrayMenu::updateRecording() {
    const bool recording = m_services.recorder->isRecording();
    m_stopRecording->setVisible(recording);
    m_recordMeeting->setVisible(!recording);
    m_newVoiceNote->setVisible(!recording);
}

void TrayMenu::updateLanguages() {
    const Prefs& prefs = *m_services.prefs;
    const QStringList ids = effectiveFavoriteLanguages(prefs);
    // With fewer than two languages there is nothing to choose, so the submenu and its separator
    // are hidden together.
    const bool shown = ids.size() >= 2;
    m_languageSeparator->setVisible(shown);
    m_languages->menuAction()->setVisible(shown);
    // A mere change of the current language leaves the entries in place and only moves the check
    // mark below.
    if (ids != m_languageIDs) {
        m_languageIDs = ids;
        // actions() returns a list of its own, so taking actions out of the group does not disturb
        // the loop.
        for (QAction* old : m_languageGroup->actions()) {
            m_languageGroup->removeAction(old);
            m_languages->removeAction(old);
            delete old;
        }
        Prefs* target = m_services.prefs;
        for (const QString& id : ids) {
            QAction* action = m_languages->addAction(label(localeDisplayName(id), form()));
            action->setCheckable(true);
            m_languageGroup->addAction(action);
            // A click only stores the choice; the change signal from the prefs then leads back
            // here and sets the check marks from the stored value.
            connect(action, &QAction::triggered, this, [target, id] { target->setLocaleID(id); });
        }
    }
    const QList<QAction*> actions = m_languageGroup->actions();
    for (qsizetype i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(m_languageIDs[i] == prefs.localeID());
}

void TrayMenu::updateRecent() {
    const QList<Dictation>& dictations = m_services.library->dictations();
    m_recentSeparator->setVisible(!dictations.isEmpty());
    m_recentHeader->setVisible(!dictations.isEmpty());
    // Filled anew in step with the rows: with two dictations it ends with two lines, and each
    // further row gets a null id and is hidden.
    m_recentLines.clear();
    for (int row = 0; row < recentCount; ++row) {
        QAction* action = m_recent[row];
        if (row < dictations.size()) {
            m_recentIDs[row] = dictations[row].id;
            m_recentLines.append(recentLine(dictations[row].text));
            action->setText(label(m_recentLines.last(), form()));
            action->setVisible(true);
        } else {
            m_recentIDs[row] = QUuid();
            action->setVisible(false);
        }
    }
}

void TrayMenu::copyRecent(int row) {
    // The whole text of the dictation the row showed, looked up when clicked: the library may have
    // changed since.
    const QUuid id = m_recentIDs.value(row);
    // A null id stands for a row without a dictation; value() also gives one for an index out of
    // range.
    if (id.isNull() || !m_services.pasteboard)
        return;
    for (const Dictation& dictation : m_services.library->dictations()) {
        // When the dictation has been deleted meanwhile, no id matches and the clipboard keeps
        // what it had.
        if (dictation.id == id) {
            copyPlainText(*m_services.pasteboard, dictation.text);
            return;
        }
    }
}

} // namespace talvo
