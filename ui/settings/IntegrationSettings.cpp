/*
 * Fills the Integrations tab with sections whose rows are closures over the access settings, the
 * preferences and this object, so a changed value reaches the screen when refresh() makes the rows
 * read it again. The access log takes another path: a change on disk wakes the file watcher, the
 * watcher starts a short timer, and the timer asks MCPAccess to read the log again. The list model
 * rebuilds itself when MCPAccess reports logChanged. The watcher lives from appeared() to
 * disappeared(), and the timer's handler does nothing without it.
 */
#include "ui/settings/IntegrationSettings.h"

#include "model/MCPAccess.h"
#include "model/Prefs.h"
#include "platform/Pasteboard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace talvo {

AccessLogModel::AccessLogModel(MCPAccess& access, QObject* parent) : QAbstractListModel(parent), m_access(access) {
    // Counted here as well as in reload(), so that a log already in memory shows without waiting
    // for the next logChanged.
    m_rows = int(std::min<qsizetype>(m_access.log().size(), shownLines));
    connect(&access, &MCPAccess::logChanged, this, &AccessLogModel::reload);
}

void AccessLogModel::reload() {
    // Taken before the count changes, because emptyChanged is only for a flip: going from 0 to 1
    // rows emits it, going from 3 to 5 does not.
    const bool wasEmpty = empty();
    // Every read makes new lines: nothing on screen is the same row as before.
    beginResetModel();
    // The count is stored and changes only inside the reset, so views never meet a row count they
    // were not told of. A log of 40 lines gives 12 rows, one of 3 lines gives 3.
    m_rows = int(std::min<qsizetype>(m_access.log().size(), shownLines));
    endResetModel();
    if (wasEmpty != empty())
        emit emptyChanged();
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int AccessLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant AccessLogModel::data(const QModelIndex& index, int role) const {
    // m_rows dates from the last reset while the log is asked for live, so the log may already be
    // shorter than m_rows. The second bound keeps at() within range until the reset arrives.
    if (!index.isValid() || index.row() >= m_rows || index.row() >= m_access.log().size())
        return {};
    const MCPAccess::LogLine& line = m_access.log().at(index.row());
    switch (role) {
    case ClientRole:
        return line.client;
    case ToolRole:
        return line.tool;
    case DetailRole:
        return line.detail;
    case TimeRole:
        return timeText(line.date);
    default:
        return {};
    }
}

QHash<int, QByteArray> AccessLogModel::roleNames() const {
    // QML delegates find the roles by these names, so a name changed here must change in the
    // delegates too.
    return {{ClientRole, "client"}, {ToolRole, "tool"}, {DetailRole, "detail"}, {TimeRole, "time"}};
}

QString AccessLogModel::timeText(const QDateTime& date) {
    // Converted to local time before the date is dropped: a request stamped 14:05 UTC shows as
    // 16:05 where the zone is two hours ahead.
    return QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

QString IntegrationSettings::widgetsBesideApplication() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/talvo-widgets");
}

std::optional<IntegrationSettings::Command> IntegrationSettings::desktopNotificationSettings() {
    // The variable may hold several names joined by colons, such as "ubuntu:GNOME", hence
    // contains() instead of a comparison.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const auto installed = [](const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); };
    if (desktop.contains(u"GNOME") && installed(QStringLiteral("gnome-control-center")))
        return Command{QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}};
    if (desktop.contains(u"KDE")) {
        // The first of the two names that is installed wins. With neither, the function falls
        // through to nullopt, and the tab hides its button.
        for (const QString& program : {QStringLiteral("systemsettings"), QStringLiteral("systemsettings5")}) {
            if (installed(program))
                return Command{program, {QStringLiteral("kcm_notifications")}};
        }
    }
    return std::nullopt;
}

bool IntegrationSettings::startDetached(const Command& command) {
    return QProcess::startDetached(command.program, command.arguments);
}

// The list model is built from m_services.access, so m_services has to stay declared before m_log
// in the class. `services` has been moved from by then, which is why the body reads m_services
// only.
IntegrationSettings::IntegrationSettings(Services services, QObject* parent)
    : SettingsTab(QStringLiteral("Integrations"), QStringLiteral("puzzlepiece.extension"), parent),
      m_services(std::move(services)), m_log(new AccessLogModel(*m_services.access, this)) {
    // Calling an empty std::function throws. With this default in place, the notification button
    // and addWidget() can call start without testing it.
    if (!m_services.start)
        m_services.start = &IntegrationSettings::startDetached;
    m_logRead.setSingleShot(true);
    // Each notification restarts the running timer, so changes at 0, 50 and 120 ms lead to a
    // single read at about 320 ms.
    m_logRead.setInterval(200);
    connect(&m_logRead, &QTimer::timeout, this, [this] {
        // followLog() creates a watcher when there is none, so running it for a hidden tab would
        // start watching again.
        if (!m_logWatch)
            return;
        // Puts a file that was deleted and made again back under watch before it is read, so that
        // lines added after the read are noticed too.
        followLog();
        m_services.access->reloadLog();
    });
    MCPAccess* access = m_services.access;

    FormRow enabled;
    enabled.kind = FormRow::Kind::toggle;
    enabled.text = QStringLiteral("Let AI apps read my Talvo library");
    enabled.key = enabled.text;
    enabled.checked = [access] { return access->settings().enabled; };
    // The kinds keep their values while the main switch is off.
    enabled.setChecked = [access](bool on) {
        // Settings are written as a whole: the current ones are copied, one field is changed and
        // the copy is handed back.
        MCPAccess::Settings settings = access->settings();
        settings.enabled = on;
        access->setSettings(settings);
    };
    FormRow kinds = slotRow(QStringLiteral("mcpKinds"));
    kinds.shown = [access] { return access->settings().enabled; };
    // Depends only on the server program being present, so the warning shows whether the main
    // switch is on or off.
    FormRow missing = captionRow(QStringLiteral("talvo-mcp was not found beside talvo."), QStringLiteral("orange"));
    missing.shown = [access] { return !access->isServerBundled(); };
    addSection(fixed(QStringLiteral("MCP for AI apps")),
               {enabled, kinds,
                captionRow(QStringLiteral("Claude Code, Claude Desktop, Cursor, Codex and other MCP apps can search "
                                          "and read what's ticked. They can't change or delete anything, and "
                                          "nothing leaves your computer except what those apps send to their own "
                                          "AI.")),
                slotRow(QStringLiteral("cliRegistration")), slotRow(QStringLiteral("jsonRegistration")), missing});

    addSection(fixed(QStringLiteral("Recent requests from AI apps")), {slotRow(QStringLiteral("accessLog"))});

    FormRow openWith = captionRow(
        QStringLiteral("Right-click any audio or video file › Open With › **Transcribe with Talvo**."),
        QStringLiteral("primary"));
    openWith.markdown = true;
    addSection(fixed(QStringLiteral("File manager")),
               {openWith, captionRow(QStringLiteral("Dolphin also shows it in the right-click menu. It appears once "
                                                    "Talvo's desktop entries are installed."))});

    FormRow addWidget;
    addWidget.kind = FormRow::Kind::buttons;
    addWidget.key = QStringLiteral("addWidget");
    addWidget.options = [] { return QVariantList{QStringLiteral("Add Widget…")}; };
    // The local FormRow named addWidget hides the method of the same name, so the explicit
    // `this->` is needed.
    addWidget.press = [this](int) { this->addWidget(); };
    FormRow widgetsMessage = captionRow({}, QStringLiteral("orange"));
    widgetsMessage.key = QStringLiteral("widgetsMessage");
    // This closure and the next read the member each time, so addWidget() only has to set the
    // message and call refresh() to show, change or hide the row.
    widgetsMessage.dynamicText = [this] { return m_widgetsMessage; };
    widgetsMessage.shown = [this] { return !m_widgetsMessage.isEmpty(); };
    addSection(fixed(QStringLiteral("Widgets")),
               {captionRow(QStringLiteral("Put Talvo's widgets on your desktop: Words Today, Quick Record and This "
                                          "Week."),
                           QStringLiteral("primary")),
                addWidget, widgetsMessage});

    // arg() replaces both places marked %1, so one bus name fills in the service and the interface
    // prefix.
    addSection(fixed(QStringLiteral("Desktop actions and scripts")),
               {captionRow(QStringLiteral("Right-click Talvo in your launcher: Record Meeting, Voice Note, Stop "
                                          "Recording, Last Transcript, Dictate and Last Dictation."),
                           QStringLiteral("primary")),
                captionRow(QStringLiteral("Scripts call the same on the session bus: %1, interface %1.Intents, "
                                          "with StartMeetingRecording, StartVoiceNote, StopRecording, "
                                          "GetLastTranscript, GetLastDictation, TranscribeFile and "
                                          "ToggleDictation.")
                               .arg(m_services.busName))});

    FormRow notifications;
    notifications.kind = FormRow::Kind::buttons;
    notifications.key = QStringLiteral("notificationSettings");
    notifications.options = [] { return QVariantList{QStringLiteral("Open Notification Settings")}; };
    notifications.shown = [this] { return m_services.notificationSettings.has_value(); };
    notifications.press = [this](int) {
        if (m_services.notificationSettings)
            m_services.start(*m_services.notificationSettings);
    };
    // One switch of the three, the other two as they are.
    Prefs* prefs = m_services.prefs;
    // `which` is a position in the array below: 0 offers to record, 1 starts automatically, 2
    // mutes sounds. That order must also match the arguments of setFocusSwitches().
    const auto focusSwitch = [prefs](const QString& text, int which) {
        FormRow row;
        row.kind = FormRow::Kind::toggle;
        row.text = text;
        row.key = text;
        const auto switches = [prefs] {
            return std::array<bool, 3>{prefs->focusOfferToRecord(), prefs->focusStartAutomatically(),
                                       prefs->focusMuteSounds()};
        };
        row.checked = [switches, which] { return switches()[size_t(which)]; };
        row.setChecked = [prefs, switches, which](bool on) {
            // Read at the moment of the click, so a switch changed since the row was built is not
            // set back. With {true, false, true}, turning on switch 1 writes true, true, true.
            std::array<bool, 3> now = switches();
            now[size_t(which)] = on;
            prefs->setFocusSwitches(now[0], now[1], now[2]);
        };
        return row;
    };
    addSection(fixed(QStringLiteral("Do not disturb")),
               {captionRow(QStringLiteral("When the desktop's do-not-disturb mode turns on, Talvo can offer to "
                                          "record or start recording a meeting, and silence its sounds; it stops "
                                          "what it started when the mode ends."),
                           QStringLiteral("primary")),
                focusSwitch(QStringLiteral("Offer to record"), 0),
                focusSwitch(QStringLiteral("Start recording automatically"), 1),
                focusSwitch(QStringLiteral("Mute dictation sounds"), 2), notifications});

    addSection(fixed(QStringLiteral("Links")),
               {captionRow(QStringLiteral("talvo://note · talvo://meeting · talvo://stop · talvo://dictate · "
                                          "talvo://ask · talvo://transcribe?url=…"),
                           QStringLiteral("mono")),
                captionRow(QStringLiteral("Use these from launchers or scripts."))});

    // refresh() covers the form rows, while the four kinds are a property of their own and need
    // their own signal.
    connect(access, &MCPAccess::settingsChanged, this, [this] {
        refresh();
        emit kindsChanged();
    });
}

QVariantList IntegrationSettings::kinds() const {
    const MCPAccess::Settings s = m_services.access->settings();
    const auto kind = [](const char* key, const QString& text, bool on) {
        return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)}, {QStringLiteral("text"), text},
                           {QStringLiteral("on"), on}};
    };
    // The keys come back through setKind(), so both places must spell them alike.
    return {kind("meetings", QStringLiteral("Meetings"), s.meetings), kind("notes", QStringLiteral("Voice notes"), s.notes),
            kind("files", QStringLiteral("Files"), s.files),
            kind("dictations", QStringLiteral("Dictations"), s.dictations)};
}

// An unknown key returns before anything is written. The main switch is not consulted, so a kind
// can be set while access is off.
void IntegrationSettings::setKind(const QString& key, bool on) {
    MCPAccess::Settings s = m_services.access->settings();
    if (key == u"meetings")
        s.meetings = on;
    else if (key == u"notes")
        s.notes = on;
    else if (key == u"files")
        s.files = on;
    else if (key == u"dictations")
        s.dictations = on;
    else
        return;
    m_services.access->setSettings(s);
}

QString IntegrationSettings::cliCommand() const { return m_services.access->cliRegistrationCommand(); }
QString IntegrationSettings::jsonSnippet() const { return m_services.access->jsonRegistrationSnippet(); }

void IntegrationSettings::copy(const QString& title) {
    // The title doubles as the block's identifier. Any other text leaves the clipboard and
    // `copied` as they were.
    if (title != cliTitle && title != jsonTitle)
        return;
    copyPlainText(*m_services.pasteboard, title == cliTitle ? cliCommand() : jsonSnippet());
    // Pressing the same button again still copies the text afresh, but the property has not
    // changed, so no signal is sent.
    if (m_copied == title)
        return;
    m_copied = title;
    emit copiedChanged();
}

void IntegrationSettings::clearLog() { m_services.access->clearLog(); }

void IntegrationSettings::addWidget() {
    const QFileInfo program(m_services.widgetsProgram);
    // isFile() is needed beside isExecutable(), because a folder usually has its execute bit set
    // as well.
    if (!program.isFile() || !program.isExecutable())
        m_widgetsMessage = QStringLiteral("talvo-widgets was not found beside talvo.");
    else if (!m_services.start({m_services.widgetsProgram, {QStringLiteral("--add")}}))
        m_widgetsMessage = QStringLiteral("talvo-widgets could not be started.");
    else
        m_widgetsMessage.clear();
    refresh();
}

void IntegrationSettings::appeared() {
    // Watching starts before reading: a line appended between the two steps then causes another
    // read instead of being missed.
    followLog();
    m_services.access->reloadLog();
    SettingsTab::appeared();
}

// Stopping the timer drops a read that is still waiting. Nothing is lost, since appeared() reads
// the whole log again.
void IntegrationSettings::disappeared() {
    m_logWatch.reset();
    m_logRead.stop();
}

// Can be called repeatedly: the watcher is created once, and a path is added only when it is not
// yet watched. Both the opening of the tab and each delayed read rely on this.
void IntegrationSettings::followLog() {
    if (!m_logWatch) {
        m_logWatch = std::make_unique<QFileSystemWatcher>();
        // The folder tells of a log that is made or deleted; the file of lines appended to it.
        connect(m_logWatch.get(), &QFileSystemWatcher::directoryChanged, &m_logRead, qOverload<>(&QTimer::start));
        // Both signals start the same timer, so an event that touches folder and file costs one
        // read. The connections go away with the watcher when it is reset.
        connect(m_logWatch.get(), &QFileSystemWatcher::fileChanged, &m_logRead, qOverload<>(&QTimer::start));
    }
    const QFileInfo log(m_services.access->logPath());
    if (!m_logWatch->directories().contains(log.absolutePath()))
        m_logWatch->addPath(log.absolutePath());
    // A deleted file leaves the watch: taken up again once there is one.
    if (log.exists() && !m_logWatch->files().contains(log.absoluteFilePath()))
        m_logWatch->addPath(log.absoluteFilePath());
}

} // namespace talvo
