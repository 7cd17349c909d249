/*
 * Recordings wait in a queue of ids that a single drain() coroutine works off, handing each to
 * process(), which transcribes the files in turn, stores the result and then has it written up.
 * After a wait the code checks a QPointer before it touches the processor again, because the
 * object may have been destroyed meanwhile. Progress runs beside this: reports are posted to the
 * main thread, thinned out by time and matched to a run number that changes whenever a recording's
 * progress opens or closes, so late ones fall away.
 */
#include "recordings/Processor.h"

#include "recordings/LinkImporter.h"
#include "recordings/SpeakerSeparation.h"

#include "audio/AudioError.h"
#include "audio/AudioFiles.h"
#include "model/MonotonicClock.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/RecorderControl.h"
#include "speech/FileTranscriber.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <exception>

namespace talvo {

namespace {

// speakerFor() compares these names exactly; a meeting track stored under another name gets no
// speaker.
const QString micFileName = QStringLiteral("mic.m4a");
const QString systemFileName = QStringLiteral("system.m4a");
// dropEcho() recognises microphone segments by this same text, written out there, so the two must
// change together.
const QString micLabel = QStringLiteral("You");
const QString systemLabel = QStringLiteral("Them");

std::optional<QString> speakerFor(RecordingKind kind, const QString& fileName) {
    if (kind != RecordingKind::meeting)
        return std::nullopt;
    if (fileName == micFileName)
        return micLabel;
    if (fileName == systemFileName)
        return systemLabel;
    return std::nullopt;
}

} // namespace

Processor::Processor(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {
    if (!m_services.transcribe)
        m_services.transcribe = [engines = m_services.transcription](QString path, QString locale,
                                                                     SpeechEngineChoice engine,
                                                                     std::optional<QString> speaker,
                                                                     Progress progress) {
            return FileTranscriber::transcribe(std::move(path), std::move(locale), engine, std::move(speaker),
                                               std::move(progress), {}, engines);
        };
    if (!m_services.diarize)
        m_services.diarize = &SpeakerSeparation::diarize;
}

Processor::~Processor() = default;

// ---- queue ----------------------------------------------------------------------------------------

void Processor::enqueue(const QUuid& id) {
    // The recording being processed has already left the queue, so asking for it again during its
    // run gives it a second one.
    if (m_queue.contains(id))
        return;
    Library& library = *m_services.library;
    if (const auto recording = library.findRecording(id);
        recording && recording->stage && recording->audioFiles.isEmpty()) {
        if (!recording->sourceURL)
            return; // nothing to download again: left as it is
        // Nobody asked for this import just now: a link the importer would refuse fails its record
        // rather than alerting, once, instead of at every start.
        if (!LinkImporter::linkFromText(*recording->sourceURL)) {
            library.failLinkImport(id, LinkImporter::LinkError::unsupported());
            return;
        }
        // The old record goes only once the new one is stored, so a crash between the two (or a link
        // the importer now refuses) never loses the link.
        QSet<QUuid> before;
        // The new record is recognised by an id that was not there before. If none has appeared
        // when importLink() returns, the old record stays.
        for (const Recording& r : library.recordings())
            before.insert(r.id);
        m_services.recorder->importLink(*recording->sourceURL);
        for (const Recording& r : library.recordings()) {
            if (!before.contains(r.id)) {
                library.deleteRecording(id);
                break;
            }
        }
        return;
    }
    m_queue.append(id);
    // A drain of its own on every enqueue; one that finds another running ends at once.
    QMetaObject::invokeMethod(
        this, [this] { drain(); }, Qt::QueuedConnection);
}

void Processor::setRunning(bool running) {
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged(running);
}

QCoro::Task<> Processor::drain() {
    // The running drain tests the queue again after each recording, so it also takes ids added in
    // the meantime.
    if (m_running)
        co_return;
    QPointer<Processor> self(this);
    setRunning(true);
    while (!m_queue.isEmpty()) {
        const QUuid id = m_queue.takeFirst();
        co_await process(id);
        if (!self)
            co_return;
    }
    setRunning(false);
}

// ---- one recording --------------------------------------------------------------------------------

QCoro::Task<> Processor::process(QUuid id) {
    QPointer<Processor> self(this);
    Library& library = *m_services.library;
    const auto found = library.findRecording(id);
    if (!found)
        co_return;
    // A copy, since the library can change during the waits below. Language and engine are
    // likewise read once, so all files of a recording are transcribed alike.
    const Recording snapshot = *found;
    const QString locale = m_services.prefs->localeID();
    const SpeechEngineChoice engine = m_services.prefs->engine();

    const QStringList paths = library.audioFilePaths(snapshot);
    if (paths.isEmpty()) {
        library.fail(id, AudioError::unreadable(snapshot.title));
        co_return;
    }

    openProgress(id);
    const qsizetype n = paths.size();
    QList<TranscriptSegment> segments;
    for (qsizetype i = 0; i < n; ++i) {
        const QString& path = paths[i];
        const std::optional<QString> speaker = speakerFor(snapshot.kind, QFileInfo(path).fileName());
        // Each file gets an equal share of the bar: the second of two starts at 0.5 with a share
        // of 0.5.
        Progress progress = progressReporter({double(i) / double(n), 1.0 / double(n)});
        std::exception_ptr failure;
        QList<TranscriptSegment> fileSegments;
        try {
            QCoro::Task<QList<TranscriptSegment>> transcribing =
                m_services.transcribe(path, locale, engine, speaker, std::move(progress));
            fileSegments = co_await std::move(transcribing);
        } catch (...) {
            // Kept for later, because the processor has to be known alive before the failure is
            // written.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            // Comes before the failure is stored, so a report still in the event loop cannot write
            // progress into a failed recording. Segments of earlier files are dropped with it.
            closeProgress();
            try {
                std::rethrow_exception(failure);
            } catch (const AudioError& error) {
                // The reader names the file it was given, which is the recording's own stored copy
                // ("source.mp3", "mic.m4a"); the user knows the recording by its title.
                if (error.kind() == AudioError::Case::unreadable)
                    library.fail(id, AudioError::unreadable(snapshot.title));
                else
                    library.fail(id, error);
            } catch (const std::exception& error) {
                library.fail(id, error);
            } catch (...) {
                library.fail(id, std::runtime_error("The transcription failed."));
            }
            co_return;
        }
        // The last report of this file lands before anything else is written.
        writeProgress();

        // A missing speaker differs from the label too, so voice notes and files are separated as
        // well; only a meeting's microphone track is passed over.
        if (m_services.prefs->tellSpeakersApart() && speaker != micLabel) {
            library.setSpeakerStage(id);
            QCoro::Task<QList<TranscriptSegment>> separating =
                m_services.diarize(std::move(fileSegments), path, speaker);
            fileSegments = co_await std::move(separating);
            if (!self)
                co_return;
            library.clearStage(id);
        }
        segments += fileSegments;
    }
    // Needs the segments of both sides, so it waits for the last file. It also sorts them by
    // start, where they had been in file order.
    if (snapshot.kind == RecordingKind::meeting)
        segments = dropEcho(segments);

    double duration = snapshot.duration;
    // Zero stands for a length not known yet; any other stored length is kept.
    if (duration == 0) {
        QCoro::Task<double> measuring = longestAudioDuration(paths);
        duration = co_await std::move(measuring);
        if (!self)
            co_return;
    }

    // Ends the run before the status changes, so no late report can put progress back into a ready
    // recording.
    closeProgress();
    library.updateRecording(id, [&](Recording& r) {
        r.segments = segments;
        r.duration = duration;
        r.progress.reset();
        r.status = Recording::Status::ready;
    });

    // The transcript is stored as ready by now, so a write-up that reports an error does not cost
    // the user the text.
    QCoro::Task<std::optional<QString>> writingUp = summarize(id, false);
    co_await std::move(writingUp); // its error is for the views that ask themselves
    if (!self)
        co_return;
    // Looks the recording up again, so the notice carries the title as it stands after the
    // write-up.
    notifyTranscribed(id);
    if (m_services.scheduleWidgetRefresh)
        m_services.scheduleWidgetRefresh();
}

// ---- progress -------------------------------------------------------------------------------------

void Processor::openProgress(const QUuid& id) {
    ++m_run;
    m_progressID = id;
    // With no last write, the first report of a recording is written at once.
    m_lastProgressWrite.reset();
    m_pendingProgress.reset();
    m_progressWriteScheduled = false;
}

void Processor::closeProgress() {
    // Outdates both the posted reports and a delayed write still asleep: after run 1 closes the
    // number is 2, and the next recording opens as 3.
    ++m_run;
    m_progressID.reset();
    m_pendingProgress.reset();
    m_progressWriteScheduled = false;
}

Processor::Progress Processor::progressReporter(Part part) {
    // Called on any thread: the report is posted to the application object, which lives as long as the
    // event loop, and finds this processor through a guard that is only read on the main thread.
    return [self = QPointer<Processor>(this), run = m_run, part](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, part, fraction] {
                if (self)
                    self->report(run, part, fraction);
            },
            Qt::QueuedConnection);
    };
}

// Keeps the newest value and limits the writes. With reports at 0, 100 and 200 ms, the first is
// written at once, the second schedules a write for 250 ms, and the third replaces the value which
// that write will store.
void Processor::report(std::uint64_t run, Part part, double fraction) {
    if (run != m_run || !m_progressID)
        return; // the recording is ready or failed already
    m_pendingProgress = std::make_pair(part, fraction);
    const auto now = m_services.timers->now();
    if (!m_lastProgressWrite || now - *m_lastProgressWrite >= progressInterval) {
        writeProgress();
    } else if (!m_progressWriteScheduled) {
        // Set before the call, as QCoro runs the coroutine at once up to its first suspension, and
        // it clears the flag when done.
        m_progressWriteScheduled = true;
        writeProgressLater(m_run);
    }
}

void Processor::writeProgress() {
    // Nothing pending is normal: process() calls this after each file, and a delayed write may
    // find its value already stored.
    if (!m_pendingProgress || !m_progressID)
        return;
    const auto [part, fraction] = *m_pendingProgress;
    m_pendingProgress.reset();
    m_lastProgressWrite = m_services.timers->now();
    m_services.library->setPartProgress(*m_progressID, part.start, fraction, part.share);
}

QCoro::Task<> Processor::writeProgressLater(std::uint64_t run) {
    QPointer<Processor> self(this);
    // report() comes here only after an earlier write, so the time is set. Last written at 1000 ms
    // and now 1100, it sleeps 150 ms.
    const auto wait = *m_lastProgressWrite + progressInterval - m_services.timers->now();
    co_await m_services.timers->sleep(wait);
    // In a newer run the scheduled flag belongs to that run's own delayed write, so it is left
    // untouched.
    if (!self || run != self->m_run)
        co_return;
    self->m_progressWriteScheduled = false;
    self->writeProgress();
}

} // namespace talvo
