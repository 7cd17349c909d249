// The processing queue.
//
// meeting: a two-track meeting of TALVO_BENCH_MINUTES minutes (60 unless set; espeak-ng speech looped)
// through the classic recogniser, with the system track's speakers told apart. Reports the real-time factor
// (processing time / meeting length; also as CPU time, which a loaded machine does not inflate) and
// separation's share of the time.
//
// dropEcho: the echo filter on 3,000 microphone and 3,000 system segments.
//
// queueOverhead: recordings processed with a transcriber that answers at once; the time per recording is
// what the queue itself costs (lookups, the library's writes, the notice).
//
// progressBytes: a retried 2-hour meeting (two 1-hour tracks, 2,000 stored segments) with progress reported
// at the pace of the classic recogniser (a 50-s chunk every 10 s), of the Whisper engine's poll (every 0.5 s)
// and of a fast engine (every 10 ms), in simulated time. Reports the progress updates the queue makes, the
// writes the library's save delay turns them into and the bytes those put on disk, and what writing every
// report would have cost.

#include "fakes/FakeNotifications.h"
#include "fakes/FakeRecorder.h"
#include "fakes/ManualMonotonicClock.h"
#include "fakes/ScriptedTranscriber.h"
#include "fakes/StubLanguageModel.h"

#include "model/MonotonicClock.h"
#include "model/Clock.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "recordings/Processor.h"
#include "recordings/SpeakerSeparation.h"
#include "speech/FileTranscriber.h"
#include "speech/SpeechEngines.h"
#include "speech/PocketSphinxRecognizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <random>

namespace {

using namespace talvo;
using Segments = QList<TranscriptSegment>;

// Fixtures made once per run; removed at exit.
QTemporaryDir& scratchDir() {
    static QTemporaryDir dir;
    return dir;
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// CPU time of the whole process (every thread), in seconds.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int benchMinutes() {
    const int minutes = qEnvironmentVariableIntValue("TALVO_BENCH_MINUTES");
    return minutes > 0 ? minutes : 60;
}

// A library, settings and a processor on a fresh folder, with the services a benchmark chooses.
struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    UserDefaults defaults{dir.filePath(QStringLiteral("Talvo.json"))};
    Prefs prefs{defaults, QStringLiteral("en_US")};
    FakeRecorder recorder;
    FakeNotifications notifications;
    StubLanguageModel model;
    std::unique_ptr<Processor> processor;

    Rig() {
        library = std::make_unique<Library>(dir.filePath(QStringLiteral("Talvo")), Library::MoveToTrash(),
                                            std::function<void()>(), Clock::system());
        model.state = LanguageModel::Availability::systemUnsupported;
        prefs.setSummarizeAutomatically(false);
    }
    void make(Processor::Services services) {
        services.library = library.get();
        services.prefs = &prefs;
        services.recorder = &recorder;
        services.notifications = &notifications;
        services.model = &model;
        if (!services.timers)
            services.timers = &MonotonicClock::system();
        processor = std::make_unique<Processor>(std::move(services));
    }
    QString folderOf(const Recording& r) const { return library->recordingsURL() + u'/' + uuidText(r.id); }
    Recording add(RecordingKind kind, const QStringList& files, const QString& source, double duration) {
        Recording r;
        r.id = QUuid::createUuid();
        r.kind = kind;
        r.title = QStringLiteral("Bench");
        r.date = QDateTime::currentDateTimeUtc();
        r.status = Recording::Status::transcribing;
        r.audioFiles = files;
        r.duration = duration;
        QDir().mkpath(folderOf(r));
        for (const QString& name : files)
            QFile::copy(source, folderOf(r) + u'/' + name);
        library->upsertRecording(r);
        return r;
    }
    /// Runs the event loop until the queue has drained.
    void drain() {
        QEventLoop loop;
        QObject::connect(processor.get(), &Processor::runningChanged, &loop, [&](bool running) {
            if (!running)
                loop.quit();
        });
        loop.exec();
    }
};

// Two tracks of `minutes` minutes: the microphone says one line, the system track two voices in turn.
std::pair<QString, QString> meetingTracks(int minutes) {
    const QString mic = scratchDir().filePath(QStringLiteral("mic-%1.m4a").arg(minutes));
    const QString system = scratchDir().filePath(QStringLiteral("system-%1.m4a").arg(minutes));
    if (QFile::exists(mic) && QFile::exists(system))
        return {mic, system};
    const QString me = scratchDir().filePath(QStringLiteral("me.wav"));
    const QString a = scratchDir().filePath(QStringLiteral("a.wav"));
    const QString b = scratchDir().filePath(QStringLiteral("b.wav"));
    const QString turns = scratchDir().filePath(QStringLiteral("turns.wav"));
    const QString mine = scratchDir().filePath(QStringLiteral("mine.wav"));
    if (!run("espeak-ng", {"-v", "en-us", "-w", me, "Thank you, I will send the numbers after the call."}) ||
        !run("espeak-ng", {"-v", "en-us", "-w", a,
                           "We will review the budget for the next quarter and decide who writes the summary."}) ||
        !run("espeak-ng", {"-v", "en-us+f4", "-p", "80", "-w", b,
                           "Please send the message to my team before lunch, the door is open."}) ||
        !run("sox", {"-D", a, b, "-r", "16000", "-c", "1", turns, "pad", "0", "0.5"}) ||
        !run("sox", {"-D", me, "-r", "16000", "-c", "1", mine, "pad", "2", "6"}))
        return {};
    const QString seconds = QString::number(minutes * 60);
    for (const auto& [source, target] : {std::pair{mine, mic}, std::pair{turns, system}})
        if (!run("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-stream_loop", "-1", "-i", source, "-t", seconds,
                            "-ar", "48000", "-c:a", "aac", "-b:a", "96k", target}))
            return {};
    return {mic, system};
}

void meeting(benchmark::State& state) {
    const int minutes = benchMinutes();
    const auto [mic, system] = meetingTracks(minutes);
    if (mic.isEmpty()) {
        state.SkipWithError("could not make the meeting's tracks");
        return;
    }
    SpeechEngines engines;
    engines.installedWhisperModel = [] { return std::optional<QString>(); };
    engines.analyzerAvailable = [] { return false; };
    engines.classicModelPresent = [] { return true; };
    FileTranscriber::Services speech;
    speech.engines = &engines;
    speech.classic.modelFolder = PocketSphinxRecognizer::defaultModelFolder();

    for (auto _ : state) {
        Rig rig;
        rig.prefs.setEngine(SpeechEngineChoice::classic);
        rig.prefs.setTellSpeakersApart(true);
        auto separating = std::make_shared<qint64>(0);
        Processor::Services services;
        services.transcribe = [&speech](QString path, QString locale, SpeechEngineChoice engine,
                                        std::optional<QString> speaker, Processor::Progress progress) {
            return FileTranscriber::transcribe(std::move(path), std::move(locale), engine, std::move(speaker),
                                               std::move(progress), {}, speech);
        };
        services.diarize = [separating](Segments segments, QString path, std::optional<QString> speaker) {
            return [](Segments segments, QString path, std::optional<QString> speaker,
                      std::shared_ptr<qint64> spent) -> QCoro::Task<Segments> {
                QElapsedTimer timer;
                timer.start();
                QCoro::Task<Segments> task = SpeakerSeparation::diarize(std::move(segments), path, speaker);
                Segments result = co_await std::move(task);
                *spent += timer.nsecsElapsed();
                co_return result;
            }(std::move(segments), std::move(path), std::move(speaker), separating);
        };
        rig.make(std::move(services));
        const Recording r = rig.add(RecordingKind::meeting, {QStringLiteral("mic.m4a")}, mic, minutes * 60.0);
        QFile::copy(system, rig.folderOf(r) + QStringLiteral("/system.m4a"));
        rig.library->updateRecording(r.id, [](Recording& x) { x.audioFiles << QStringLiteral("system.m4a"); });

        QElapsedTimer timer;
        timer.start();
        const double cpu0 = processCpuSeconds();
        rig.processor->enqueue(r.id);
        rig.drain();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double cpu = processCpuSeconds() - cpu0;
        state.SetIterationTime(seconds);
        const Recording done = *rig.library->findRecording(r.id);
        if (done.status != Recording::Status::ready) {
            state.SkipWithError(qPrintable(done.errorMessage.value_or(QStringLiteral("not ready"))));
            return;
        }
        state.counters["meeting_min"] = minutes;
        state.counters["rtf"] = seconds / (minutes * 60.0);
        // On a loaded machine the wall clock says little: the CPU time of all threads, per second of meeting.
        state.counters["rtf_cpu"] = cpu / (minutes * 60.0);
        state.counters["separation_share_pct"] = 100.0 * double(*separating) / 1e9 / seconds;
        state.counters["segments"] = double(done.segments.size());
    }
}

Segments echoSegments() {
    std::mt19937 random(7);
    const QStringList words{"budget", "quarter", "review", "team",  "message", "lunch", "door",  "open",
                            "send",   "numbers", "call",   "after", "decide",  "who",   "writes", "summary"};
    const auto sentence = [&] {
        QStringList picked;
        for (int i = 0; i < 8; ++i)
            picked << words[int(random() % words.size())];
        return picked.join(u' ');
    };
    Segments segments;
    // Both sides speak over an hour; a third of the microphone's segments repeat the other side.
    for (int i = 0; i < 3000; ++i) {
        const double start = i * 1.2;
        const QString theirs = sentence();
        segments.append({QUuid::createUuid(), start, start + 1.1, QStringLiteral("Them"), theirs});
        segments.append({QUuid::createUuid(), start + 0.1, start + 1.0, QStringLiteral("You"),
                         i % 3 == 0 ? theirs : sentence()});
    }
    return segments;
}

void dropEcho(benchmark::State& state) {
    const Segments segments = echoSegments();
    qsizetype kept = 0;
    for (auto _ : state) {
        const Segments out = Processor::dropEcho(segments);
        kept = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["kept"] = double(kept);
}

// A stand-in audio file for transcribers that never read it.
QString tinyFile() {
    const QString path = scratchDir().filePath(QStringLiteral("tiny.m4a"));
    QFile f(path);
    if (!f.exists() && f.open(QIODevice::WriteOnly))
        f.write("x");
    return path;
}

void queueOverhead(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString tiny = tinyFile();
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig;
        ScriptedTranscriber transcriber;
        transcriber.segments[QStringLiteral("mic.m4a")] = {
            {QUuid::createUuid(), 0, 1, std::nullopt, QStringLiteral("a few words of speech")}};
        Processor::Services services;
        services.transcribe = transcriber.function();
        rig.make(std::move(services));
        QList<QUuid> ids;
        for (int i = 0; i < count; ++i)
            ids << rig.add(RecordingKind::meeting, {QStringLiteral("mic.m4a")}, tiny, 1).id;
        state.ResumeTiming();
        for (const QUuid& id : ids)
            rig.processor->enqueue(id);
        rig.drain();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ms_per_recording"] =
        benchmark::Counter(double(count) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

// Reports per 1-hour file and the simulated time between two, in milliseconds.
void progressBytes(benchmark::State& state) {
    const int reportsPerFile = int(state.range(0));
    const auto interval = std::chrono::milliseconds(state.range(1));
    const QString tiny = tinyFile();
    for (auto _ : state) {
        Rig rig;
        ManualMonotonicClock clock;
        ScriptedTranscriber transcriber;
        transcriber.clock = &clock;
        for (int i = 1; i <= reportsPerFile; ++i)
            transcriber.reports.push_back({double(i) / reportsPerFile, interval});
        transcriber.reports.erase(transcriber.reports.begin()); // the default single report
        Processor::Services services;
        services.transcribe = transcriber.function();
        services.timers = &clock;
        rig.make(std::move(services));
        rig.prefs.setTellSpeakersApart(false);
        const Recording r = rig.add(RecordingKind::meeting, {QStringLiteral("mic.m4a"), QStringLiteral("system.m4a")},
                                    tiny, 7200);
        // A retry: the transcript of the earlier run is still stored.
        rig.library->updateRecording(r.id, [](Recording& x) {
            for (int i = 0; i < 2000; ++i)
                x.segments.append({QUuid::createUuid(), i * 3.6, i * 3.6 + 3, i % 2 ? QStringLiteral("You") : QStringLiteral("Them"),
                                   QStringLiteral("We will review the budget for the next quarter and decide.")});
        });
        const qint64 fileBytes = QFileInfo(rig.folderOf(r) + QStringLiteral("/recording.json")).size();
        // The library writes a progress change once its save delay has passed, carrying every change made
        // meanwhile; the delay runs on the real clock, so its windows are laid over the simulated one here.
        qint64 updates = 0;
        qint64 writes = 0;
        std::optional<decltype(clock.now())> windowEnds;
        std::optional<double> last;
        QObject::connect(rig.library.get(), &Library::recordingsChanged, [&] {
            const auto now = rig.library->findRecording(r.id);
            if (now && now->progress && now->progress != last) {
                ++updates;
                if (!windowEnds || clock.now() >= *windowEnds) {
                    windowEnds = clock.now() + Library::progressSaveDelay;
                    ++writes;
                }
            }
            last = now ? now->progress : std::nullopt;
        });
        rig.processor->enqueue(r.id);
        rig.drain();
        state.counters["reports"] = 2.0 * reportsPerFile;
        state.counters["updates"] = double(updates);
        state.counters["writes"] = double(writes);
        state.counters["MB_written"] = double(writes * fileBytes) / 1e6;
        state.counters["MB_if_every_report"] = double(2 * reportsPerFile * fileBytes) / 1e6;
    }
}

} // namespace

BENCHMARK(meeting)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(dropEcho)->Unit(benchmark::kMillisecond);
BENCHMARK(queueOverhead)->Arg(200)->Unit(benchmark::kMillisecond);
// classic: 72 chunks an hour, one every 10 s; Whisper: polled every 0.5 s at a tenth of real time; fast:
// every 10 ms over the same 6 minutes.
BENCHMARK(progressBytes)->Args({72, 10000})->Args({720, 500})->Args({36000, 10})->Iterations(1)->Unit(benchmark::kMillisecond);
