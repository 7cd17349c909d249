// From the trigger key's release to the text handed to the inserter, with a recogniser whose final
// text is ready at once (its own time is not measured): stopping the capture, finishing the clip,
// the finishing task, clean-up with every pass on (a dictionary of 200 entries, 50 snippets, the
// spell checker's word test) and the hand-over. Argument: words in the dictation.

#include "dictation/SessionRig.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

QString spoken(int words) {
    static const QStringList phrase =
        QString("um so I think we should uh move the meeting to twenty five past "
                "three comma and send the report to kube ernest team period")
            .split(' ');
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << phrase.at(i % phrase.size());
    return out.join(' ');
}

void BM_ReleaseToInserter(benchmark::State& state) {
    SessionRig rig;
    rig.prefs.setRemoveFillers(true);
    rig.prefs.setSpokenPunctuation(true);
    rig.prefs.setNumbersAsFigures(true);
    rig.prefs.setAppAwareFormatting(true);
    rig.prefs.setKeepHistory(false);
    rig.prefs.setPlaySounds(false);
    QList<DictionaryEntry> dictionary;
    for (int i = 0; i < 200; ++i)
        dictionary.append(
            {QUuid::createUuid(), QString("heard%1, herd%1").arg(i), QString("Written%1").arg(i)});
    dictionary.append({QUuid::createUuid(), "kube ernest", "Kubernetes"});
    rig.library.setDictionary(dictionary);
    QList<Snippet> snippets;
    for (int i = 0; i < 50; ++i)
        snippets.append(
            {QUuid::createUuid(), QString("insert block %1").arg(i), QString("Snippet %1").arg(i)});
    rig.library.setSnippets(snippets);
    rig.engine->finalText = spoken(int(state.range(0)));

    QElapsedTimer timer;
    qint64 handedAt = 0;
    rig.inserter.onInsert = [&](const QString&) { handedAt = timer.nsecsElapsed(); };

    for (auto _ : state) {
        rig.inserter.insertions.clear();
        rig.engine = std::make_shared<ScriptedLiveTranscriber>();
        rig.engine->finalText = spoken(int(state.range(0)));
        rig.controller.handlePress(false);
        rig.settle();
        rig.speak(20); // about a second of audio into the router and the clip
        rig.clock.advance(1s);

        handedAt = -1;
        timer.start();
        rig.controller.handleRelease();
        while (handedAt < 0)
            QCoreApplication::processEvents();
        state.SetIterationTime(double(handedAt) / 1e9);
        if (rig.inserter.insertions.size() != 1)
            state.SkipWithError("nothing was handed to the inserter");
        rig.settle();
    }
}
BENCHMARK(BM_ReleaseToInserter)->Arg(20)->Arg(100)->Arg(400)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
