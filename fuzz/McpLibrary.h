/*
 * Builds the on-disk records, the server options and the reply check that the MCP targets share.
 * mcpLibrary() writes the records through recordjson and returns their folder, which a target
 * passes to McpServer together with mcpOptions(). Dates in the records and in the options both
 * come from fixedDate(), so they do not shift with the day of the run. Replies from handleLine()
 * go to checkAnswer(), which aborts through FUZZ_EXPECT at the first rule that does not hold.
 */
#pragma once

// A small fixed library for the MCP server's targets: a meeting, a voice note and a file with transcripts,
// and a few dictations, written once per process into the scratch folder (the server appends its access
// log there). Fixed ids and dates, so an input that names one keeps naming it.

#include "fuzz/FuzzSupport.h"
#include "mcp/McpServer.h"
#include "model/RecordJson.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace talvo::fuzz {

// The day must lie in 1 to 31 and the hour in 0 to 23, or Qt yields an invalid date.
inline QDateTime fixedDate(int day, int hour) {
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0), Qt::UTC);
}

inline const QString& mcpLibrary() {
    // The static's initializer runs on the first call only; later calls return the same path and
    // write nothing.
    static const QString folder = [] {
        const QString path = scratchFolder() + QStringLiteral("/Talvo");
        const struct {
            const char* id;
            RecordingKind kind;
            const char* title;
            int day;
        } recordings[] = {
            {"11111111-2222-4333-8444-555555555501", RecordingKind::meeting, "Roadmap review", 3},
            {"11111111-2222-4333-8444-555555555502", RecordingKind::note, "Grocery idea", 4},
            {"11111111-2222-4333-8444-555555555503", RecordingKind::file, "Interview.mp3", 5},
        };
        for (const auto& r : recordings) {
            Recording recording;
            recording.id = QUuid::fromString(QLatin1StringView(r.id));
            recording.kind = r.kind;
            recording.title = QString::fromUtf8(r.title);
            recording.date = fixedDate(r.day, 9);
            recording.duration = 95;
            recording.status = Recording::Status::ready;
            recording.summary = QStringLiteral("We agreed on the budget.");
            recording.tags = {QStringLiteral("work")};
            recording.tasks = {TaskItem{QUuid::fromString(u"21111111-2222-4333-8444-555555555501"),
                                        QStringLiteral("Send the slides"), false}};
            // The second segment starts where the first ends, at 4, and has no speaker and
            // non-ASCII text, so both shapes are present.
            recording.segments = {
                TranscriptSegment{QUuid::fromString(u"31111111-2222-4333-8444-555555555501"), 0, 4,
                                  QStringLiteral("Ana"), QStringLiteral("The roadmap budget is final.")},
                TranscriptSegment{QUuid::fromString(u"31111111-2222-4333-8444-555555555502"), 4, 9.5,
                                  std::nullopt, QStringLiteral("Große Pläne für März, 日本語も。")}};
            const QString entry = path + QStringLiteral("/Recordings/") + QString::fromLatin1(r.id);
            // This also creates the parent folder that dictations.json is written into after the
            // loop.
            QDir().mkpath(entry);
            writeFile(entry + QStringLiteral("/recording.json"), recordjson::encode(recording));
        }
        QList<Dictation> dictations;
        for (int i = 0; i < 3; ++i) {
            Dictation d;
            // With i from 0 to 2 the ids end in 500, 501 and 502, and the dates are 6, 7 and 8
            // March.
            d.id = QUuid::fromString(QStringLiteral("41111111-2222-4333-8444-55555555550%1").arg(i));
            d.date = fixedDate(6 + i, 10);
            d.text = QStringLiteral("Dictated roadmap words number %1").arg(i);
            d.rawText = d.text;
            d.appName = QStringLiteral("Mail");
            d.duration = 3;
            dictations << d;
        }
        writeFile(path + QStringLiteral("/dictations.json"), recordjson::encode(dictations));
        return path;
    }();
    return folder;
}

inline McpServer::Options mcpOptions() {
    // The callable gives noon on 20 March every time, later than the newest record (8 March,
    // 10:00).
    return {QStringLiteral("en_US"), QStringLiteral("UTC"), [] { return fixedDate(20, 12); }};
}

/// An answer line is one JSON-RPC 2.0 object and one line: it never breaks the stream for the next.
inline void checkAnswer(const QByteArray& answer, const QByteArray& line) {
    if (answer.isEmpty())
        return;
    const std::string shown = line.left(500).toStdString();
    // Together these put the only newline at the very end: "{}\n{}\n" fails on the count, "{}" on
    // the ending.
    FUZZ_EXPECT(answer.endsWith('\n') && answer.count('\n') == 1, shown);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    FUZZ_EXPECT(error.error == QJsonParseError::NoError && document.isObject(), shown);
    const QJsonObject object = document.object();
    // toString() gives an empty string for a non-string value, so a numeric 2.0 fails too.
    FUZZ_EXPECT(object.value(u"jsonrpc").toString() == QLatin1String("2.0"), shown);
    // Comparing the two flags demands exactly one of the members: both or neither fails.
    FUZZ_EXPECT(object.contains(u"result") != object.contains(u"error"), shown);
    // Only presence counts here, so an id of null passes.
    FUZZ_EXPECT(object.contains(u"id"), shown);
}

} // namespace talvo::fuzz
