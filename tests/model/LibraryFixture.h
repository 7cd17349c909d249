/*
 * Backs model tests with real files: helpers plant or inspect them under base(), and open() builds
 * a Library on that same folder. Its callbacks write to trashed and refreshes, which a test reads
 * after acting on the library.
 */
#pragma once

// A library on a temporary folder with a pinned clock, a recorded Trash and a counted widget refresh.

#include "fakes/ManualClock.h"
#include "model/Library.h"
#include "model/RecordJson.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace talvo {

struct LibraryFixture {
    QTemporaryDir dir;
    ManualClock clock;
    QStringList trashed;
    int refreshes = 0;

    QString base() const { return dir.path() + QStringLiteral("/Talvo"); }
    QString path(const QString& relative) const { return base() + u'/' + relative; }

    // The callbacks capture this, so the fixture must outlive the returned library and stay at the
    // same address.
    std::unique_ptr<Library> open() {
        return std::make_unique<Library>(
            base(),
            [this](const QString& p) {
                // Recorded before the removal, so a failed attempt is listed too.
                trashed << p;
                return QDir(p).removeRecursively();
            },
            [this] { ++refreshes; }, clock);
    }

    void writeFile(const QString& relative, const QByteArray& bytes) const {
        const QString p = path(relative);
        // Drops the last path part: Recordings/x/recording.json needs Recordings/x first, since
        // opening a file creates no folders.
        QDir().mkpath(p.section(u'/', 0, -2));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // A missing file gives empty bytes, as an empty one does; exists() tells them apart.
    QByteArray readFile(const QString& relative) const {
        QFile f(path(relative));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    bool exists(const QString& relative) const { return QFile::exists(path(relative)); }

    void storeRecording(const Recording& r) const {
        writeFile(QStringLiteral("Recordings/") + uuidText(r.id) + QStringLiteral("/recording.json"),
                  recordjson::encode(r));
    }

    static Dictation dictation(const QString& text, const QDateTime& date,
                               std::optional<QString> audioFile = std::nullopt, double duration = 1) {
        // The one string fills both text fields; the fresh id keeps repeated calls distinct.
        return Dictation{QUuid::createUuid(), date,         text,     text,
                         std::nullopt,        std::nullopt, duration, audioFile};
    }

    static Recording recording(const QString& title, const QDateTime& date,
                               Recording::Status status = Recording::Status::ready) {
        Recording r;
        r.id = QUuid::createUuid();
        r.kind = RecordingKind::meeting;
        r.title = title;
        r.date = date;
        r.status = status;
        return r;
    }
};

} // namespace talvo
