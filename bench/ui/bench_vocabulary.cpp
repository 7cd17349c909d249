// The Words page over a dictionary of 2,000 entries and 500 snippets: a keystroke in the Try-it card
// until its result is worked out, and until the frame that shows it (samples of 200 and 2,000
// characters); a word added until the frame that shows it in the list; a frame while the dictionary or
// the snippets scroll. The clean-up asks the system's spell checker as the application does. Run it on
// the test X server (scripts/test-env) with the software renderer, which it selects unless
// QT_QUICK_BACKEND says otherwise.

#include "bench/ui/FirstFrame.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/SpellChecker.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/ShellWindow.h"
#include "ui/vocabulary/VocabularyModel.h"
#include "ui/vocabulary/VocabularyPage.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace talvo;

namespace {

constexpr int dictionaryEntries = 2000;
constexpr int snippetCount = 500;

// Everything made on first use and ended before the application object.
struct World {
    World() : checker(SpellChecker::systemFolders(), QStringLiteral("en_US")) {
        rig.library->setDictionary(fixture::dictionary(dictionaryEntries));
        rig.library->setSnippets(fixture::snippets(snippetCount));
        rig.prefs->setRemoveFillers(true);
        rig.prefs->setSpokenPunctuation(true);
        rig.prefs->setNumbersAsFigures(true);
        words = std::make_unique<VocabularyModel>(TryItModel::Services{
            rig.library.get(), rig.prefs.get(), {}, [this](const QString& w) { return checker.isKnownWord(w); }});
        window = std::make_unique<ShellWindow>(*rig.engine, *rig.shell);
        window->setPage(rawValue(SidebarItem::vocabulary), vocabulary::pageUrl(), words.get());
        rig.appState->setSidebar(SidebarItem::vocabulary);
    }
    ~World() {
        window.reset();
        words.reset();
    }
    /// The window on screen showing `section`, or null (and the benchmark skipped) when it shows nothing.
    QQuickWindow* shown(benchmark::State& state, VocabularyModel::Section section) {
        window->showMainWindow();
        QQuickWindow* w = window->window();
        if (!w || !waitForFirstFrame(*w)) {
            state.SkipWithError("the window showed no frame");
            return nullptr;
        }
        words->setSection(int(section));
        bench::nextFrame(*w);
        return w;
    }

    ShellRig rig{fixture::empty};
    SpellChecker checker;
    std::unique_ptr<VocabularyModel> words;
    std::unique_ptr<ShellWindow> window;
};
std::unique_ptr<World> theWorld;
World& world() {
    if (!theWorld)
        theWorld = std::make_unique<World>();
    return *theWorld;
}

using bench::nextFrame;

// What someone dictating might type: fillers, spoken punctuation, numbers, mishearings of dictionary
// words and a snippet's trigger, repeated to `length` characters.
QString sample(int length) {
    const QString sentence = QStringLiteral(
        "um so we deploy it on cube netties comma then uh post gress needs twenty five percent more period "
        "send my calendar link to shivawn new line ");
    QString out;
    while (out.size() < length)
        out += sentence;
    return out.left(length);
}

// One keystroke: the sample gains a letter (or loses it again), and the clean-up runs on the result.
void BM_TryItClean(benchmark::State& state) {
    World& w = world();
    TryItModel& tryIt = *w.words->tryIt();
    const QString text = sample(int(state.range(0)));
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        tryIt.setInput(longer ? text + u'x' : text);
        benchmark::DoNotOptimize(tryIt.output());
    }
    state.counters["characters"] = double(text.size());
}
BENCHMARK(BM_TryItClean)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same keystroke typed into the shown card, until the frame that shows its result.
void BM_TryItKeystrokeToFrame(benchmark::State& state) {
    World& w = world();
    QQuickWindow* window = w.shown(state, VocabularyModel::Section::dictionary);
    if (!window)
        return;
    auto* input = window->findChild<QQuickItem*>(QStringLiteral("tryItInput"));
    if (!input) {
        state.SkipWithError("no Try-it input");
        return;
    }
    const QString text = sample(int(state.range(0)));
    input->setProperty("text", text);
    input->forceActiveFocus();
    nextFrame(*window);
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        QKeyEvent press(QEvent::KeyPress, longer ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                        longer ? QStringLiteral("x") : QString());
        QKeyEvent release(QEvent::KeyRelease, longer ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                          longer ? QStringLiteral("x") : QString());
        // The caret stays at the end, where a typist adds and takes back letters.
        input->setProperty("cursorPosition", input->property("length"));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
        if (!nextFrame(*window)) {
            state.SkipWithError("no frame after the keystroke");
            return;
        }
    }
    if (w.words->tryIt()->input().size() < text.size())
        state.SkipWithError("the keystrokes did not reach the input");
    input->setProperty("text", QString());
}
BENCHMARK(BM_TryItKeystrokeToFrame)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(40);

// A word added with the dictionary shown: the library's list, the model's new row, the Try-it result
// worked out again and the frame. Taking it out again is not timed.
void BM_AddWordToShownList(benchmark::State& state) {
    World& w = world();
    QQuickWindow* window = w.shown(state, VocabularyModel::Section::dictionary);
    if (!window)
        return;
    w.words->tryIt()->setInput(sample(200));
    nextFrame(*window);
    int n = 0;
    for (auto _ : state) {
        w.words->dictionary()->addWord(QStringLiteral("Zyxwort%1").arg(++n), QStringLiteral("zicks wort"));
        if (!nextFrame(*window)) {
            state.SkipWithError("no frame after the change");
            return;
        }
        state.PauseTiming();
        w.words->dictionary()->removeEntry(w.rig.library->dictionary().at(0).id.toString());
        nextFrame(*window);
        state.ResumeTiming();
    }
    w.words->tryIt()->setInput({});
}
BENCHMARK(BM_AddWordToShownList)->Unit(benchmark::kMillisecond)->Iterations(30);

// A frame while the list scrolls by 120 points a frame through the dictionary or the snippets' grid.
void BM_ScrollFrame(benchmark::State& state) {
    World& w = world();
    QQuickWindow* window = w.shown(state, VocabularyModel::Section(state.range(0)));
    if (!window)
        return;
    auto* list = window->findChild<QQuickItem*>(QStringLiteral("wordsList"));
    if (!list) {
        state.SkipWithError("no list");
        return;
    }
    double y = list->property("originY").toDouble();
    for (auto _ : state) {
        y += 120;
        const double end = list->property("originY").toDouble() + list->property("contentHeight").toDouble() -
                           list->height();
        if (y > end)
            y = list->property("originY").toDouble();
        list->setProperty("contentY", y);
        if (!nextFrame(*window)) {
            state.SkipWithError("no frame while scrolling");
            return;
        }
    }
    list->setProperty("contentY", list->property("originY"));
}
BENCHMARK(BM_ScrollFrame)->ArgName("section")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    return talvo::bench::runWindowBenchmarks(argc, argv, [] { theWorld.reset(); });
}
