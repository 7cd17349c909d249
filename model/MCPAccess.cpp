/*
 * Keeps the switches for AI applications in memory and on disk, reads the newest lines of the
 * access log and builds the texts that register the server. The constructor reads the switches
 * file; after that m_settings leads, and each save writes it whole, with a single-shot timer
 * repeating a failed write. On reloadLog, lastLines cuts raw lines from the end of the file,
 * logLine parses each of them, and the result replaces m_log.
 */
#include "model/MCPAccess.h"

#include "model/AtomicFile.h"
#include "model/RecordJson.h"
#include "model/RegularFile.h"
#include "model/SaveFailures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace talvo {

namespace {

// The log is read backwards in blocks until enough lines are in, so its size does not matter; a log
// whose newest lines are absurdly long is cut off at this much.
constexpr qint64 logBlock = 64 * 1024;
constexpr qint64 longestLogTail = 16 * 1024 * 1024;

QList<QByteArray> nonEmptyLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    for (const QByteArray& piece : bytes.split('\n')) {
        if (!piece.isEmpty())
            lines.append(piece);
    }
    return lines;
}

// The last `count` non-empty lines of the file, oldest first; nothing when it cannot be read.
QList<QByteArray> lastLines(const QString& path, int count) {
    QFile file;
    if (!openRegularFile(path, file))
        return {};
    // The size is taken once, so lines appended during the read are left out. A 150 KiB file is
    // read from its end in blocks of 64, 64 and 22 KiB, unless enough lines turn up sooner.
    qint64 start = file.size();
    QByteArray tail;
    while (start > 0 && tail.size() < longestLogTail) {
        const qint64 size = std::min(logBlock, start);
        start -= size;
        if (!file.seek(start))
            return {};
        const QByteArray block = file.read(size);
        if (block.size() != size)
            return {};
        tail.prepend(block);
        // Lines wholly inside the tail: all of it at the start of the file, else after its first line feed.
        const qsizetype firstBreak = start == 0 ? -1 : tail.indexOf('\n');
        // Without a line feed the tail is just the rear of one long line, so an earlier block is
        // needed before anything can be counted.
        if (start > 0 && firstBreak < 0)
            continue;
        if (nonEmptyLines(tail.sliced(firstBreak + 1)).size() >= count)
            break;
    }
    // Reading stopped short of the file's start, so the first piece may be the rear of a longer
    // line and is dropped.
    if (start > 0) {
        const qsizetype firstBreak = tail.indexOf('\n');
        tail = firstBreak < 0 ? QByteArray() : tail.sliced(firstBreak + 1);
    }
    QList<QByteArray> lines = nonEmptyLines(tail);
    if (lines.size() > count)
        lines.remove(0, lines.size() - count);
    return lines;
}

std::optional<MCPAccess::LogLine> logLine(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    // One value that isn't a string rejects the whole line. Missing keys are accepted: tool and
    // detail become empty, client and date get the substitutes below.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
    }
    MCPAccess::LogLine line;
    line.id = QUuid::createUuid();
    const QByteArray date = object.value(u"date").toString().toUtf8();
    line.date = recordjson::parseIsoDate(std::string_view(date.constData(), size_t(date.size())))
                    .value_or(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    line.client = object.contains(u"client") ? object.value(u"client").toString() : QStringLiteral("AI app");
    line.tool = object.value(u"tool").toString();
    line.detail = object.value(u"detail").toString();
    return line;
}

// The path as one word of a POSIX shell: single quotes, with each single quote written as '\''.
QString shellQuoted(const QString& text) {
    QString quoted = text;
    // The path /a/it's becomes '/a/it'\''s': the quoted part is closed, an escaped quote added and
    // a new quoted part opened.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The text as a JSON string literal, quotes included.
QString jsonQuoted(const QString& text) {
    // The text is wrapped in an array to make a JSON document of it, and the brackets are cut off
    // again: ["a"] becomes "a".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

} // namespace

MCPAccess::MCPAccess(QString libraryFolder, QString serverPath, QObject* parent)
    : QObject(parent), m_folder(std::move(libraryFolder)), m_serverPath(std::move(serverPath)) {
    m_retry.setSingleShot(true);
    // A retry writes whatever m_settings holds when it fires, so an older choice can't overwrite a
    // later one.
    connect(&m_retry, &QTimer::timeout, this, &MCPAccess::saveSettings);
    const MCPSwitchesRead read = readMCPSwitches(m_folder);
    m_settings = read.switches;
    if (read.file != MCPSwitchesRead::File::damaged)
        saveSettings();
}

QString MCPAccess::serverBesideApplication() {
    return QCoreApplication::applicationDirPath() + QLatin1String("/talvo-mcp");
}

void MCPAccess::setSettings(const Settings& settings) {
    const bool changed = settings != m_settings;
    m_settings = settings;
    saveSettings();
    if (changed)
        emit settingsChanged();
}

void MCPAccess::saveSettings() {
    const QString path = mcpSwitchesPath(m_folder);
    QString error;
    if (writeFileAtomically(path, encodeMCPSwitches(m_settings), &error)) {
        // A save that lands makes a retry still waiting from an earlier failure needless.
        m_retry.stop();
        reportSaved(path);
        return;
    }
    reportSaveFailure(QStringLiteral("Changes to AI app access"), path, error);
    m_retry.start(saveRetryInterval());
}

void MCPAccess::reloadLog() {
    const QList<QByteArray> lines = lastLines(mcpLogPath(m_folder), logLimit);
    QList<LogLine> log;
    // The lines come oldest first and the log is kept newest first, hence the reverse walk.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (std::optional<LogLine> line = logLine(*it))
            log.append(std::move(*line));
    }
    // Row ids are new on each read, so the old and new log are not compared; the signal is skipped
    // only when both are empty.
    if (log.isEmpty() && m_log.isEmpty())
        return;
    m_log = std::move(log);
    emit logChanged();
}

QString MCPAccess::logPath() const { return mcpLogPath(m_folder); }

void MCPAccess::clearLog() {
    QFile::remove(mcpLogPath(m_folder));
    if (m_log.isEmpty())
        return;
    m_log.clear();
    emit logChanged();
}

bool MCPAccess::isServerBundled() const {
    const QFileInfo info(m_serverPath);
    // Directories can carry the executable bit too, so isFile is asked as well.
    return info.isFile() && info.isExecutable();
}

QString MCPAccess::cliRegistrationCommand() const {
    return QStringLiteral("claude mcp add talvo -- ") + shellQuoted(m_serverPath);
}

QString MCPAccess::jsonRegistrationSnippet() const {
    return QStringLiteral("{\n"
                          "  \"mcpServers\": {\n"
                          "    \"talvo\": { \"command\": ") +
           jsonQuoted(m_serverPath) +
           QStringLiteral(" }\n"
                          "  }\n"
                          "}");
}

} // namespace talvo
