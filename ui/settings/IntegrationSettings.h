#pragma once

// The Integrations tab: whether AI applications may read the library through talvo-mcp and which
// kinds of items, the two ways to register the server (with "Copy"), the newest requests they made,
// and the other ways in: the file manager's Open With, the widgets, the desktop actions and the
// session bus, what do-not-disturb does (its three switches), and talvo: links. The access log is read
// when the tab appears and followed while it shows.

#include "ui/settings/SettingsTab.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class MCPAccess;
class Pasteboard;
class Prefs;

/// The newest requests of the access log, newest first, at most 12.
class AccessLogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged FINAL)

public:
    static constexpr int shownLines = 12;
    enum Role { ClientRole = Qt::UserRole + 1, ToolRole, DetailRole, TimeRole };

    /// `access` must outlive the model.
    explicit AccessLogModel(MCPAccess& access, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool empty() const { return rowCount() == 0; }

    /// A log date as the row shows it: the time alone, short, in the user's locale and time zone.
    static QString timeText(const QDateTime& date);

signals:
    void emptyChanged();

private:
    void reload();
    MCPAccess& m_access;
    int m_rows = 0;
};

class IntegrationSettings : public SettingsTab {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    /// The four kinds, each {key, text, on}.
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY kindsChanged FINAL)
    Q_PROPERTY(QString cliCommand READ cliCommand CONSTANT FINAL)
    Q_PROPERTY(QString jsonSnippet READ jsonSnippet CONSTANT FINAL)
    /// The title of the registration block copied last; empty before any.
    Q_PROPERTY(QString copied READ copied NOTIFY copiedChanged FINAL)
    Q_PROPERTY(talvo::AccessLogModel* log READ log CONSTANT FINAL)

public:
    static inline const QString cliTitle = QStringLiteral("Claude Code");
    static inline const QString jsonTitle = QStringLiteral("Cursor, Claude Desktop and others (JSON)");

    /// A program and its arguments.
    struct Command {
        QString program;
        QStringList arguments;
    };

    struct Services {
        MCPAccess* access = nullptr;
        Pasteboard* pasteboard = nullptr;
        /// The session-bus name scripts call.
        QString busName;
        /// The widgets program started by "Add Widget…" (with --add).
        QString widgetsProgram;
        /// What opens the desktop's notification settings; none: no button.
        std::optional<Command> notificationSettings;
        /// Starts a program without waiting; false when it could not start.
        std::function<bool(const Command&)> start;
        /// The do-not-disturb switches.
        Prefs* prefs = nullptr;
    };

    /// `access`, `pasteboard` and `prefs` must be set and outlive the tab.
    explicit IntegrationSettings(Services services, QObject* parent = nullptr);

    /// `talvo-widgets` beside the running program.
    static QString widgetsBesideApplication();
    /// The command of this desktop's notification settings (GNOME's or KDE Plasma's, when installed).
    static std::optional<Command> desktopNotificationSettings();
    /// Starts `command` detached; false when it could not start.
    static bool startDetached(const Command& command);

    QVariantList kinds() const;
    /// Sets the switch `key` ("meetings", "notes", "files", "dictations").
    Q_INVOKABLE void setKind(const QString& key, bool on);
    QString cliCommand() const;
    QString jsonSnippet() const;
    QString copied() const { return m_copied; }
    /// Puts the text of the block titled `title` on the clipboard, and that block's button reads
    /// "Copied" until the other block's is pressed.
    Q_INVOKABLE void copy(const QString& title);
    AccessLogModel* log() const { return m_log; }
    Q_INVOKABLE void clearLog();

    /// What the last "Add Widget…" reported; empty when it started.
    QString widgetsMessage() const { return m_widgetsMessage; }
    void addWidget();

    /// Reads the access log, and follows it while the tab shows.
    void appeared() override;
    void disappeared() override;

signals:
    void kindsChanged();
    void copiedChanged();

private:
    void followLog();

    Services m_services;
    AccessLogModel* m_log;
    /// Watches the log and its folder while the tab shows; null otherwise.
    std::unique_ptr<QFileSystemWatcher> m_logWatch;
    /// Appends come in bursts (a client's calls): one read after them.
    QTimer m_logRead;
    QString m_copied;
    QString m_widgetsMessage;
};

} // namespace talvo
