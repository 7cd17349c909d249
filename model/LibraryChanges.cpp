// The operations that change the library's lists. Each changes the list in memory first (observers
// are told at once), then hands the file concerned to the writer; a failed write keeps the change in
// memory. A deletion waits until it is on disk; the clips of deleted dictations go only after that.

#include "model/Library.h"

#include "model/UserError.h"

#include <QFile>

namespace talvo {

// ---- dictations ---------------------------------------------------------------------------------

void Library::addDictation(const Dictation& dictation) {
    // m_facts runs parallel to m_dictations: entry i of one describes entry i of the other, so an
    // insertion or cut is made to both before observers are told.
    m_dictations.prepend(dictation);
    m_facts.insert(m_facts.begin(), factsOf(dictation));
    emit dictationsChanged();
    QStringList dropped;
    if (m_dictations.size() > maxDictations) {
        // The paths are collected before the resize, which destroys the entries they are made
        // from. When the list was already full, the prepend leaves one entry too many and the one
        // at index maxDictations goes.
        for (qsizetype i = maxDictations; i < m_dictations.size(); ++i)
            dropped << clipPath(m_dictations[i]);
        m_dictations.resize(maxDictations);
        m_facts.resize(size_t(maxDictations));
        emit dictationsChanged();
    }
    saveList(ListFile::dictations, dropped);
    if (m_scheduleWidgetRefresh)
        m_scheduleWidgetRefresh();
}

void Library::deleteDictations(const QSet<QUuid>& ids) {
    QList<Dictation> kept;
    std::vector<DictationFacts> keptFacts;
    QStringList clips;
    kept.reserve(m_dictations.size());
    keptFacts.reserve(m_facts.size());
    for (qsizetype i = 0; i < m_dictations.size(); ++i) {
        // Kept entries are copied in order together with their facts, so equal indexes still match
        // afterwards. Ids that match nothing are ignored, yet the list is still announced and
        // saved.
        if (ids.contains(m_dictations[i].id)) {
            clips << clipPath(m_dictations[i]);
        } else {
            kept << m_dictations[i];
            keptFacts.push_back(m_facts[size_t(i)]);
        }
    }
    m_dictations = std::move(kept);
    m_facts = std::move(keptFacts);
    emit dictationsChanged();
    saveList(ListFile::dictations, clips);
    flush();
}

void Library::clearDictations() {
    QStringList clips;
    for (const Dictation& d : std::as_const(m_dictations))
        clips << clipPath(d);
    m_dictations.clear();
    m_facts.clear();
    emit dictationsChanged();
    saveList(ListFile::dictations, clips);
    flush();
    if (m_scheduleWidgetRefresh)
        m_scheduleWidgetRefresh();
}

// ---- snippets and dictionary --------------------------------------------------------------------

void Library::setSnippets(const QList<Snippet>& snippets) {
    // An equal list is not announced, but it is still handed to saveList below.
    if (snippets != m_snippets) {
        m_snippets = snippets;
        emit snippetsChanged();
    }
    saveList(ListFile::snippets);
}

void Library::setDictionary(const QList<DictionaryEntry>& dictionary) {
    if (dictionary != m_dictionary) {
        m_dictionary = dictionary;
        emit dictionaryChanged();
    }
    saveList(ListFile::dictionary);
}

// ---- recordings ---------------------------------------------------------------------------------

void Library::upsertRecording(const Recording& recording) {
    auto it = std::find_if(m_recordings.begin(), m_recordings.end(),
                           [&](const Recording& r) { return r.id == recording.id; });
    if (it != m_recordings.end()) {
        *it = recording; // stays where it is, even when its date changed
        emit recordingsChanged();
    } else {
        // A new recording goes in front and is then sorted into place, so observers hear twice:
        // once for the arrival and once for the final order.
        m_recordings.prepend(recording);
        emit recordingsChanged();
        sortRecordings(m_recordings);
        emit recordingsChanged();
    }
    saveRecording(recording);
}

void Library::updateRecording(const QUuid& id, const std::function<void(Recording&)>& change) {
    auto it = std::find_if(m_recordings.begin(), m_recordings.end(),
                           [&](const Recording& r) { return r.id == id; });
    // An id that is not in the list is ignored, so a late update can't bring a deleted recording
    // back.
    if (it == m_recordings.end())
        return;
    // The change is made on top of what another program wrote to the file meanwhile, so neither is lost.
    takeOtherProgramsVersion(*it);
    change(*it);
    // The iterator is used again after the signal, so a directly connected observer must not add
    // or remove recordings here.
    emit recordingsChanged();
    saveRecording(*it);
}

void Library::addBookmark(const QUuid& id, double seconds) {
    updateRecording(id, [&](Recording& r) {
        // A recording without bookmarks gets a new list holding this one. Marks are appended in
        // call order, neither sorted nor checked for duplicates.
        QList<double> marks = r.bookmarks.value_or(QList<double>());
        marks << seconds;
        r.bookmarks = std::move(marks);
    });
}

void Library::markStopped(const QUuid& id, double duration) {
    updateRecording(id, [&](Recording& r) {
        r.duration = duration;
        r.status = Recording::Status::transcribing;
    });
}

// Progress does not go through updateRecording: the new value is announced at once, but the file
// is neither merged nor written here. The id is noted in m_unsavedProgress and the timer started
// instead.
void Library::changeProgress(const QUuid& id, double progress) {
    auto it = std::find_if(m_recordings.begin(), m_recordings.end(),
                           [&](const Recording& r) { return r.id == id; });
    if (it == m_recordings.end())
        return;
    it->progress = progress;
    emit recordingsChanged();
    m_unsavedProgress.insert(id);
    // A running timer is left alone, since restarting it on each call would let a steady stream of
    // updates postpone its timeout again and again.
    if (!m_progressTimer.isActive())
        m_progressTimer.start();
}

void Library::setProgress(const QUuid& id, double fraction) {
    changeProgress(id, fraction);
}

void Library::setPartProgress(const QUuid& id, double base, double fraction, double share) {
    // Maps the progress of one part onto the whole: a part that starts at 0.5 and makes up 0.25 of
    // the work gives 0.5 + 0.4 * 0.25 = 0.6 when it is 0.4 done.
    changeProgress(id, base + fraction * share);
}

void Library::fail(const QUuid& id, const std::exception& error) {
    const QString message = describe(error);
    updateRecording(id, [&](Recording& r) {
        r.status = Recording::Status::failed;
        r.progress.reset();
        r.errorMessage = message;
    });
}

void Library::resetForRetry(const QUuid& id) {
    updateRecording(id, [](Recording& r) {
        r.status = Recording::Status::transcribing;
        r.errorMessage.reset();
        r.progress.reset();
    });
}

void Library::renameRecording(const QUuid& id, const QString& title) {
    updateRecording(id, [&](Recording& r) { r.title = title; });
}

void Library::setTags(const QUuid& id, const QStringList& tags) {
    updateRecording(id, [&](Recording& r) { r.tags = tags; });
}

void Library::setNoteText(const QUuid& id, const QString& text) {
    updateRecording(id, [&](Recording& r) { r.noteText = text; });
}

void Library::renameSpeaker(const QUuid& id, const QString& oldName, const QString& newName) {
    updateRecording(id, [&](Recording& r) {
        for (TranscriptSegment& s : r.segments) {
            // Only exact matches change, and segments without a speaker stay without one. If
            // newName is already in use, both speakers' segments share it from then on.
            if (s.speaker && *s.speaker == oldName)
                s.speaker = newName;
        }
    });
}

void Library::deleteRecording(const QUuid& id) {
    // Saving stops before the entry goes and the folder moves, so that no write still due lands in
    // a folder that was just thrown away.
    stopSaving(id);
    m_recordings.removeIf([&](const Recording& r) { return r.id == id; });
    emit recordingsChanged();
    if (m_moveToTrash)
        m_moveToTrash(m_recordingsDir + u'/' + uuidText(id)); // a folder already gone is fine
}

} // namespace talvo
