/*
 * Builds recordings, transcript segments and dictations with sensible defaults, and a fixture that
 * stores them as files in a temporary folder. The record helpers only return values; nothing
 * reaches the disk until it is passed to the fixture, whose setters all go through one write
 * function. Tests can then read back files that the code under test has written there, such as the
 * access log.
 */
#pragma once

// A small library folder on a temporary directory, written in the application's own file format.

#include "model/RecordJson.h"
#include "model/Records.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

namespace talvo::test {

// A fixed zone keeps results independent of the machine. utc(2026, 1, 2) is noon.
inline QDateTime utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

/// A ready recording with just the required fields.
inline Recording makeRecording(RecordingKind kind, const QString& title, const QDateTime& date) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = title;
    r.date = date;
    r.status = Recording::Status::ready;
    return r;
}

inline TranscriptSegment segment(double start, const QString& text, std::optional<QString> speaker = {}) {
    // The segment lasts one second: a start of 3 gives 3 to 4.
    return {QUuid::createUuid(), start, start + 1, std::move(speaker), text};
}

inline Dictation makeDictation(const QString& text, const QDateTime& date, std::optional<QString> app = {}) {
    Dictation d;
    d.id = QUuid::createUuid();
    d.date = date;
    d.text = text;
    d.rawText = text;
    d.appName = std::move(app);
    d.duration = 2;
    return d;
}

class LibraryFixture {
public:
    LibraryFixture() { QDir().mkpath(folder()); }

    // The folder lies one level below the temporary directory, so that its parent can serve as a
    // data home.
    QString folder() const { return m_dir.path() + QStringLiteral("/Talvo"); }
    QString path(const QString& name) const { return folder() + QLatin1Char('/') + name; }

    /// Writes Recordings/<entry>/recording.json; the entry defaults to the recording's id.
    void add(const Recording& r, const QString& entry = {}) {
        // Passing an entry gives a folder whose name differs from the id. Using the same entry
        // twice overwrites the first recording.
        write(QStringLiteral("Recordings/") + (entry.isEmpty() ? uuidText(r.id) : entry) +
                  QStringLiteral("/recording.json"),
              recordjson::encode(r));
    }
    void setDictations(const QList<Dictation>& list) {
        write(QStringLiteral("dictations.json"), recordjson::encode(list));
    }
    void setAccess(const QByteArray& json) { write(QStringLiteral("mcp.json"), json); }

    void write(const QString& name, const QByteArray& bytes) const {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        // A QVERIFY here would only leave this function, so a failed write ends the whole program.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture file %s", qPrintable(file));
    }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    /// The access log's lines, without their line feeds.
    QList<QByteArray> logLines() const {
        // Splitting "a\nb\n" leaves an empty last element, which is removed. A missing log reads
        // as empty and so gives no lines.
        QList<QByteArray> lines = read(QStringLiteral("mcp-log.jsonl")).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace talvo::test
