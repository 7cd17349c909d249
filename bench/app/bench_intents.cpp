// GetLastTranscript on a library of 5,000 recordings whose newest ready one has 2,000 segments (a few
// newer ones are still being transcribed): from the call to the reply over a private session bus, and
// the same text built in-process without the bus.

#include "app/Intents.h"
#include "app/IntentsService.h"
#include "app/launch/SingleInstance.h"
#include "fakes/ManualClock.h"
#include "fakes/PrivateBus.h"
#include "model/Library.h"
#include "model/RecordJson.h"

#include "talvo/BuildConfig.h"

#include <benchmark/benchmark.h>

#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

using namespace talvo;

namespace {

const QString appId = QString::fromLatin1(build::appId);

// Writes one folder per recording, each with a recording.json, and only then builds the library
// over them. dir and clock are declared before library because members are destroyed in reverse
// order, so both outlive it.
struct LargeLibrary {
    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<Library> library;

    LargeLibrary() {
        const QString recordings = dir.path() + QStringLiteral("/Talvo/Recordings/");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 5000; ++i) {
            Recording r;
            r.id = QUuid::createUuid();
            r.kind = RecordingKind::meeting;
            r.title = QStringLiteral("Weekly planning %1").arg(i);
            // Index 0 is the newest and each later one is an hour older. Indices 0 to 4 are still
            // transcribing, so index 5, dated five hours back, is the newest ready recording and
            // gets the 2,000 segments; the rest get 40.
            r.date = now.addSecs(-qint64(i) * 3600);
            r.status = i < 5 ? Recording::Status::transcribing : Recording::Status::ready;
            r.summary = QStringLiteral("We agreed to ship the release next week.");
            const int segments = i == 5 ? 2000 : 40;
            // Segment s starts at 5s seconds and lasts 4.5, leaving half a second of gap: segment
            // 3 runs from 15.0 to 19.5. Odd segments carry "Them" and even ones no value, so the
            // speaker changes at every segment.
            for (int s = 0; s < segments; ++s)
                r.segments << TranscriptSegment{QUuid::createUuid(), s * 5.0, s * 5.0 + 4.5,
                                                s % 2 ? std::optional(QStringLiteral("Them")) : std::nullopt,
                                                QStringLiteral("we agreed to ship the release next week")};
            const QString folder = recordings + uuidText(r.id);
            QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/recording.json"));
            f.open(QIODevice::WriteOnly);
            f.write(recordjson::encode(r));
        }
        library = std::make_unique<Library>(dir.path() + QStringLiteral("/Talvo"), [](const QString&) { return false; },
                                            [] {}, clock);
    }
};

// Built on the first call and shared by both benchmarks, so the 5,000 files are written once,
// outside the timed loops.
LargeLibrary& largeLibrary() {
    static LargeLibrary lib;
    return lib;
}

// Caller and service share this thread, so the call is asynchronous and a local event loop runs
// until the reply: a blocking call would keep the service from answering.
void lastTranscriptOverTheBus(benchmark::State& state) {
    LargeLibrary& lib = largeLibrary();
    PrivateBus bus;
    Intents::Services services;
    services.library = lib.library.get();
    Intents intents(services);
    SingleInstance instance(bus.connection(), appId);
    if (instance.claim() != SingleInstance::Claim::first) {
        state.SkipWithError("no bus");
        return;
    }
    new IntentsService(intents, nullptr, bus.connection(), instance.busObject());
    // The caller has a connection of its own, as another program would.
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("bench-client"));
    QDBusMessage call = QDBusMessage::createMethodCall(appId, SingleInstance::objectPath(appId),
                                                       IntentsService::interfaceName(),
                                                       QStringLiteral("GetLastTranscript"));
    // Same argument as in lastTranscriptInProcess, so both benchmarks ask for the same text.
    call << true;
    qsizetype length = 0;
    for (auto _ : state) {
        QDBusPendingCallWatcher watcher(client.asyncCall(call));
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // A reply that is already in needs no waiting; otherwise the finished signal ends the
        // loop.
        if (!watcher.isFinished())
            loop.exec();
        const QDBusMessage reply = watcher.reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            state.SkipWithError("the call failed");
            break;
        }
        // Counts UTF-16 units of the latest reply; it stays 0 if the first call fails.
        length = reply.arguments().value(0).toString().size();
    }
    state.counters["characters"] = double(length);
    // The benchmark library may run this function several times, each with a new PrivateBus. Qt
    // hands back an existing connection of the same name, so without this the next run would talk
    // to the previous bus.
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-client"));
}
BENCHMARK(lastTranscriptOverTheBus)->Unit(benchmark::kMillisecond);

// The baseline: what the bus version takes beyond this is the cost of the message trip.
void lastTranscriptInProcess(benchmark::State& state) {
    LargeLibrary& lib = largeLibrary();
    Intents::Services services;
    services.library = lib.library.get();
    const Intents intents(services);
    for (auto _ : state)
        benchmark::DoNotOptimize(intents.lastTranscript(true));
}
BENCHMARK(lastTranscriptInProcess)->Unit(benchmark::kMillisecond);

} // namespace
