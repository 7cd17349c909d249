#pragma once

// The read side of the MCP server: the application's library files as the server sees them, and the
// texts that describe one recording. Nothing is cached; every call reads the files again, and every
// read failure just means there is nothing to read.

#include "model/Records.h"

#include <QList>
#include <QString>

#include <functional>

namespace talvo {

class DisplayDateFormatter;

/// Which recording kinds the access switches let through.
struct KindFilter {
    bool meetings = true;
    bool notes = true;
    bool files = true;
    bool admits(RecordingKind kind) const;
};

class LibraryReader {
public:
    /// `libraryFolder` is not created or checked; `dates` must outlive the reader.
    LibraryReader(QString libraryFolder, const DisplayDateFormatter& dates);

    const QString& libraryFolder() const { return m_folder; }
    /// A date in the one form every server text uses.
    QString formatDate(const QDateTime& date) const;

    /// Every ready recording of an admitted kind, newest first; equal dates keep the listing order.
    QList<Recording> loadRecordings(KindFilter kinds) const;
    /// The same recordings, unsorted, handed over one at a time in listing order with their place in
    /// it, so a caller can keep only what it needs of each.
    void forEachRecording(KindFilter kinds, const std::function<void(Recording&&, qsizetype)>& visit) const;
    /// The dictations in file order; nothing when the file is missing or any element fails to decode.
    QList<Dictation> loadDictations() const;

    static QString kindLabel(RecordingKind kind);
    /// "Meeting: Title · date · 12:05 · App  [id: UUID]"
    QString itemHeaderLine(const Recording& recording) const;
    /// The Markdown text of one recording: header, tags, summary, note, highlights, tasks, transcript.
    QString itemDetailText(const Recording& recording, bool includeTranscript) const;

private:
    QString m_folder;
    const DisplayDateFormatter& m_dates;
};

} // namespace talvo
