// Dictation from end to end on the desktop, without the recogniser's own time: the trigger key is
// released through XTest, and the clock runs until the text is in a focused field of another program.
// The dictation side is wired as the program wires it (real microphone, classic recogniser, inserter,
// clipboard, AT-SPI and XTest); the recogniser is wrapped so that the time its finish() takes is
// known and taken out. Run it on a desktop with a sound server whose default source can be fed
// (scripts/test-env gives one: sink "micfeed").
//
// The field runs as a second copy of this program ("--field"): it prints each change of its text with
// the monotonic time, which both processes share.

#include "platform/linux/XTestKeyboard.h"
#include "app/AppServices.h"
#include "app/Application.h"
#include "app/DictationStack.h"
#include "speech/SpeechEngines.h"
#include "model/Library.h"
#include "model/Prefs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <iostream>

using namespace talvo;

namespace {

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// --- The target field -------------------------------------------------------------------------------

// Prints "ready" once its field is focused, "changed <ns>" on every change; a line "reset" on standard
// input puts "world" back with the caret at its end.
int runField(int& argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 400, 30);
    window.resize(420, 50);
    window.setWindowTitle(QStringLiteral("Dictation target"));
    bool resetting = false;
    QObject::connect(field, &QLineEdit::textChanged, [&] {
        if (!resetting)
            std::cout << "changed " << nowNs() << std::endl;
    });
    const auto reset = [&] {
        resetting = true;
        field->setText(QStringLiteral("world"));
        field->setCursorPosition(5);
        resetting = false;
        window.activateWindow();
        field->setFocus();
        if (QTest::qWaitFor([&] { return field->hasFocus() && window.isActiveWindow(); }, 5000))
            std::cout << "ready" << std::endl;
        else
            std::cout << "unfocused" << std::endl;
    };
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line))
            QCoreApplication::quit();
        else if (line == "reset")
            reset();
    });
    window.show();
    if (!QTest::qWaitForWindowActive(&window))
        return 1;
    reset();
    return QApplication::exec();
}

// --- The recogniser's time --------------------------------------------------------------------------

// Passes everything to the real engine and times its finish().
class TimedTranscriber final : public LiveTranscriber {
public:
    TimedTranscriber(std::shared_ptr<LiveTranscriber> inner, qint64* finishNs)
        : m_inner(std::move(inner)), m_finishNs(finishNs) {}

    QCoro::Task<> start(AudioFormat format, PartialHandler onPartial) override {
        return m_inner->start(format, std::move(onPartial));
    }
    void append(const AudioBlock& block) override { m_inner->append(block); }
    QCoro::Task<QString> finish() override {
        const std::shared_ptr<LiveTranscriber> inner = m_inner;
        qint64* const finishNs = m_finishNs;
        const qint64 started = nowNs();
        QString text = co_await inner->finish();
        *finishNs = nowNs() - started;
        co_return text;
    }
    void cancel() override { m_inner->cancel(); }

private:
    std::shared_ptr<LiveTranscriber> m_inner;
    qint64* m_finishNs;
};

// --- The measurement --------------------------------------------------------------------------------

// The program's own settings and library, in a private home (the key monitor reads the shared settings).
struct Rig {
    explicit Rig(QTemporaryDir& home) : dir(home) {}

    QTemporaryDir& dir;
    qint64 finishNs = -1;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<DictationStack> stack;
    QProcess field;
    XTestKeyboard keys;
    QString speech;

    bool waitForLine(const QByteArray& prefix, QByteArray* line, int timeoutMs) {
        return QTest::qWaitFor(
            [&] {
                while (field.canReadLine()) {
                    const QByteArray l = field.readLine().trimmed();
                    if (l.startsWith(prefix)) {
                        *line = l;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }

    void play() {
        QProcess paplay;
        paplay.start(QStringLiteral("paplay"),
                     {QStringLiteral("--latency-msec=20"), QStringLiteral("-d"), QStringLiteral("micfeed"), speech});
        paplay.waitForStarted();
        while (!paplay.waitForFinished(20))
            QCoreApplication::processEvents();
    }

    QString setUp(const char* self) {
        if (!keys.isOpen())
            return QStringLiteral("no X display");
        const QString raw = dir.filePath(QStringLiteral("speech22k.wav"));
        speech = dir.filePath(QStringLiteral("speech.wav"));
        if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"),
                                                            QStringLiteral("-w"), raw,
                                                            QStringLiteral("hello world")}) != 0 ||
            QProcess::execute(QStringLiteral("sox"),
                              {QStringLiteral("-D"), raw, QStringLiteral("-r"), QStringLiteral("16000"),
                               QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                               QStringLiteral("16"), speech, QStringLiteral("pad"), QStringLiteral("0.3"),
                               QStringLiteral("0.3")}) != 0)
            return QStringLiteral("espeak-ng or sox failed");

        prepareStartup();
        services = std::make_unique<AppServices>();
        Prefs& prefs = services->prefs;
        prefs.setTrigger(TriggerKey::rightOption);
        prefs.setPlaySounds(false);
        prefs.setKeepHistory(false);
        stack = std::make_unique<DictationStack>(
            *services, [this](SpeechEngineChoice engine, const QString& locale, const QStringList& words) {
                return std::make_shared<TimedTranscriber>(
                    makeLiveTranscriber(services->speechEngines, engine, locale, words), &finishNs);
            });
        stack->start();

        field.start(QString::fromLocal8Bit(self), {QStringLiteral("--field")});
        QByteArray line;
        if (!waitForLine("ready", &line, 10000))
            return QStringLiteral("the field did not come up");
        QTest::qWait(1000);
        return {};
    }

    /// One dictation; the release-to-field and recogniser times, or an error.
    std::optional<QString> dictate(qint64* releaseToFieldNs) {
        field.write("reset\n");
        QByteArray line;
        if (!waitForLine("ready", &line, 5000))
            return QStringLiteral("the field lost its focus");
        QTest::qWait(300);
        finishNs = -1;
        keys.key("Alt_R", true);
        QTest::qWait(400);
        play();
        QTest::qWait(300);
        keys.key("Alt_R", false);
        const qint64 released = nowNs();
        if (!waitForLine("changed", &line, 20000))
            return QStringLiteral("no text reached the field (recogniser finished: %1)").arg(finishNs);
        *releaseToFieldNs = line.mid(8).toLongLong() - released;
        QTest::qWait(800); // the clipboard comes back meanwhile
        if (finishNs < 0)
            return QStringLiteral("the recogniser's finish was not seen");
        return std::nullopt;
    }
};

Rig* rig = nullptr;

void BM_ReleaseToFieldWithoutRecognizer(benchmark::State& state) {
    double total = 0, recognizer = 0;
    for (auto _ : state) {
        qint64 releaseToField = 0;
        if (const auto error = rig->dictate(&releaseToField)) {
            state.SkipWithError(error->toUtf8().constData());
            break;
        }
        const double ownMs = double(releaseToField - rig->finishNs) / 1e6;
        std::printf("run: release to field %.1f ms, recogniser %.1f ms, the rest %.1f ms\n",
                    double(releaseToField) / 1e6, double(rig->finishNs) / 1e6, ownMs);
        state.SetIterationTime(ownMs / 1e3);
        total += double(releaseToField) / 1e6;
        recognizer += double(rig->finishNs) / 1e6;
    }
    state.counters["release_to_field_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["recognizer_ms"] = benchmark::Counter(recognizer, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReleaseToFieldWithoutRecognizer)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--field") == 0)
        return runField(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    QApplication::setQuitOnLastWindowClosed(false);
    Rig theRig{home};
    const QString problem = theRig.setUp(argv[0]);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "bench_dictation_e2e: %s\n", qPrintable(problem));
        return 1;
    }
    rig = &theRig;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theRig.field.closeWriteChannel();
    theRig.field.waitForFinished(5000);
    return 0;
}
