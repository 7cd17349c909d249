// Time spent per key event: in the trigger-key handler, in the adapter's translation plus the
// handler, (with a display) in the X11 tap's whole event path, and in the evdev tap's path from a
// keyboard's descriptor to the handler. Each run handles 100,000 events and reports the median, 99th
// percentile and worst single event. Last, the evdev tap's latency: from a key written by another
// thread, as the kernel writes it, to the handler on the waiting main thread.

#include "dictation/HotkeyMonitor.h"
#include "fakes/RecordedKeyboard.h"
#include "platform/linux/EvdevKeyboardTap.h"
#include "platform/linux/KeyTranslator.h"
#include "platform/linux/X11KeyboardTap.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace talvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int eventCount = 100'000;

void report(benchmark::State& state, std::vector<double>& ns) {
    std::sort(ns.begin(), ns.end());
    const auto at = [&](double q) { return ns[std::min(ns.size() - 1, size_t(q * double(ns.size())))]; };
    state.counters["p50_us"] = at(0.50) / 1000.0;
    state.counters["p99_us"] = at(0.99) / 1000.0;
    state.counters["max_us"] = ns.back() / 1000.0;
    state.counters["events"] = double(ns.size());
}

// A monitor wired as the dictation controller wires it, with callbacks that only change state.
struct Wired {
    int presses = 0, releases = 0, others = 0, controls = 0, intercepts = 0;
    HotkeyMonitor monitor{nullptr, [] { return TriggerKey::rightOption; }};
    Wired() {
        monitor.onPress = [this](bool, KeyTime) { ++presses; };
        monitor.onRelease = [this](KeyTime) { ++releases; };
        monitor.onOtherKeyWhileHeld = [this](KeyTime) { ++others; };
        monitor.onControlWhileHeld = [this] { ++controls; };
        monitor.interceptEscape = [this] { return ++intercepts % 2 == 0; };
        monitor.interceptReturn = [this] { return ++intercepts % 2 == 0; };
    }
};

// A day's typing in miniature: dictation with the trigger, shortcuts, plain letters, Escape and Return.
struct Raw {
    int keycode;
    bool press;
};
const std::vector<Raw> pattern = {
    {108, true}, {38, true},  {38, false}, {37, true}, {37, false}, {108, false}, {9, true},  {9, false},
    {36, true},  {36, false}, {64, true},  {39, true}, {39, false}, {64, false},  {40, true}, {40, false},
};

KeyTranslator pcKeyboard() {
    KeyTranslator translator;
    translator.setRole(108, KeyTranslator::Role::altRight);
    translator.setRole(64, KeyTranslator::Role::altLeft);
    translator.setRole(37, KeyTranslator::Role::controlLeft);
    translator.setRole(9, KeyTranslator::Role::escape);
    translator.setRole(36, KeyTranslator::Role::returnKey);
    return translator;
}

void BM_Handler(benchmark::State& state) {
    Wired wired;
    std::vector<std::pair<KeyEventType, KeyEvent>> events;
    KeyTranslator translator = pcKeyboard();
    for (int i = 0; int(events.size()) < eventCount; ++i) {
        const Raw& r = pattern[i % pattern.size()];
        KeyEventType type{};
        KeyEvent event;
        if (translator.translate(r.keycode, r.press, false, type, event))
            events.emplace_back(type, event);
    }
    std::vector<double> ns;
    ns.reserve(eventCount);
    for (auto _ : state) {
        ns.clear();
        for (const auto& [type, event] : events) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(wired.monitor.handle(type, event));
            ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        }
    }
    report(state, ns);
}
BENCHMARK(BM_Handler)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TranslateAndHandle(benchmark::State& state) {
    Wired wired;
    KeyTranslator translator = pcKeyboard();
    std::vector<double> ns;
    ns.reserve(eventCount);
    for (auto _ : state) {
        ns.clear();
        for (int i = 0; i < eventCount; ++i) {
            const Raw& r = pattern[i % pattern.size()];
            const auto start = Clock::now();
            KeyEventType type{};
            KeyEvent event;
            if (translator.translate(r.keycode, r.press, false, type, event))
                benchmark::DoNotOptimize(wired.monitor.handle(type, event));
            ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        }
    }
    report(state, ns);
}
BENCHMARK(BM_TranslateAndHandle)->Unit(benchmark::kMillisecond)->Iterations(5);

// The X11 path in this process: reading the raw event from the connection, decoding, translating and
// handling. Events are typed with XTest in batches; only the tap's processing is timed, per event.
void BM_X11Tap(benchmark::State& state) {
    Display* typist = XOpenDisplay(nullptr);
    if (!typist) {
        state.SkipWithError("no display (run under scripts/test-env)");
        return;
    }
    Wired wired;
    X11KeyboardTap tap;
    std::vector<double> ns;
    ns.reserve(eventCount);
    Clock::time_point last;
    int handled = 0;
    if (!tap.install([&](KeyEventType type, const KeyEvent& event) {
            const auto now = Clock::now();
            ns.push_back(std::chrono::duration<double, std::nano>(now - last).count());
            ++handled;
            const bool swallowed = wired.monitor.handle(type, event);
            last = Clock::now();
            return swallowed;
        })) {
        state.SkipWithError("no XInput2");
        XCloseDisplay(typist);
        return;
    }
    const int letter = XKeysymToKeycode(typist, XStringToKeysym("a"));
    const int altR = XKeysymToKeycode(typist, XStringToKeysym("Alt_R"));
    constexpr int batch = 500;
    for (auto _ : state) {
        ns.clear();
        handled = 0;
        while (handled < eventCount) {
            const int target = handled + batch;
            for (int i = 0; i < batch / 4; ++i) {
                XTestFakeKeyEvent(typist, altR, True, CurrentTime);
                XTestFakeKeyEvent(typist, letter, True, CurrentTime);
                XTestFakeKeyEvent(typist, letter, False, CurrentTime);
                XTestFakeKeyEvent(typist, altR, False, CurrentTime);
            }
            XSync(typist, False);
            // Time from the start of each read to the handler, and from the handler to the next read.
            while (handled < target) {
                last = Clock::now();
                tap.processPendingEvents();
            }
        }
    }
    report(state, ns);
    XCloseDisplay(typist);
}
BENCHMARK(BM_X11Tap)->Unit(benchmark::kMillisecond)->Iterations(1);

// One recorded keyboard in a folder of its own, behind the evdev tap.
struct EvdevRig {
    QTemporaryDir dir;
    Recording recording;
    std::unique_ptr<EvdevKeyboardTap> tap;

    bool open() {
        if (!dir.isValid() || !recording.open())
            return false;
        QFile node(dir.filePath("event0"));
        if (!node.open(QIODevice::WriteOnly))
            return false;
        node.close();
        tap =
            std::make_unique<EvdevKeyboardTap>(dir.path(), [this](const QString&, EvdevKeyboard::OpenError&) {
                return std::make_unique<RecordedKeyboard>(recording);
            });
        return tap->keyboardCount() == 1;
    }
    ~EvdevRig() {
        tap.reset();
        ::close(recording.writeFd);
    }
    // One key as the kernel reports it: the key event and its report.
    bool key(int code, int value, quint32 ms) {
        return recording.write(Recording::event(EV_KEY, code, value, ms)) &&
               recording.write(Recording::event(EV_SYN, SYN_REPORT, 0, ms));
    }
};

// The evdev path in this process: the event loop finds the keyboard readable, the tap reads, translates
// and hands each key to the handler. Keys are written in batches; time from the start of each read to
// the handler, and from the handler to the next.
void BM_EvdevTap(benchmark::State& state) {
    EvdevRig rig;
    if (!rig.open()) {
        state.SkipWithError("no pipe or temporary folder");
        return;
    }
    Wired wired;
    std::vector<double> ns;
    ns.reserve(eventCount);
    Clock::time_point last;
    int handled = 0;
    rig.tap->install([&](KeyEventType type, const KeyEvent& event) {
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - last).count());
        ++handled;
        const bool swallowed = wired.monitor.handle(type, event);
        last = Clock::now();
        return swallowed;
    });
    constexpr int batch = 500; // keys; a pipe holds 2,730 events
    quint32 ms = 0;
    for (auto _ : state) {
        ns.clear();
        handled = 0;
        while (handled < eventCount) {
            const int target = handled + batch;
            for (int i = 0; i < batch / 4; ++i, ++ms) {
                rig.key(KEY_RIGHTALT, 1, ms);
                rig.key(KEY_A, 1, ms);
                rig.key(KEY_A, 0, ms);
                rig.key(KEY_RIGHTALT, 0, ms);
            }
            while (handled < target) {
                last = Clock::now();
                QCoreApplication::processEvents();
            }
        }
    }
    report(state, ns);
}
BENCHMARK(BM_EvdevTap)->Unit(benchmark::kMillisecond)->Iterations(1);

// Key written to handler called, with the main thread waiting in its event loop as the program's does:
// one key a millisecond from a thread of its own, 2,000 keys.
void BM_EvdevLatency(benchmark::State& state) {
    EvdevRig rig;
    if (!rig.open()) {
        state.SkipWithError("no pipe or temporary folder");
        return;
    }
    constexpr int keys = 2000;
    std::vector<Clock::time_point> written(keys);
    std::vector<double> ns;
    ns.reserve(keys);
    QEventLoop loop;
    rig.tap->install([&](KeyEventType, const KeyEvent& event) {
        const auto now = Clock::now();
        ns.push_back(std::chrono::duration<double, std::nano>(now - written[*event.time]).count());
        if (int(ns.size()) == keys)
            loop.quit();
        return false;
    });
    for (auto _ : state) {
        ns.clear();
        std::thread writer([&] {
            for (int i = 0; i < keys; ++i) {
                written[i] = Clock::now();
                rig.key(KEY_A, i % 2 ? 0 : 1, quint32(i)); // the key's time names its sample
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        loop.exec();
        writer.join();
    }
    report(state, ns);
}
BENCHMARK(BM_EvdevLatency)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
