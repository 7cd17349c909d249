// The inspector of a long meeting: 3,000 segments from 40 speakers. Selecting it until the first frame
// that shows its inspector (the speakers counted, the rows laid out), the speaker counting alone, and
// "Copy Transcript" onto the desktop's clipboard. Run it on the test X server (scripts/test-env) with the
// software renderer, which it selects unless QT_QUICK_BACKEND says otherwise.

#include "bench/ui/FirstFrame.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "platform/linux/QtPasteboard.h"
#include "ui/gallery/ShellRig.h"
#include "ui/recordings/InspectorTexts.h"
#include "ui/recordings/RecordingInspector.h"
#include "ui/recordings/RecordingPages.h"

#include <QQuickItem>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>

using namespace talvo;

namespace {

constexpr int segments = 3000;
constexpr int speakers = 40;

std::unique_ptr<ShellRig> theRig;
QUuid longMeeting;
QUuid shortMeeting;

Recording meetingOf(const QString& title, int segmentCount, const QDateTime& date) {
    static const QStringList words{u"we"_qs,      u"agreed"_qs, u"to"_qs,     u"ship"_qs,   u"the"_qs,
                                   u"release"_qs, u"next"_qs,   u"week"_qs,   u"after"_qs,  u"testing"_qs,
                                   u"budget"_qs,  u"Maya"_qs,   u"review"_qs, u"design"_qs, u"customer"_qs};
    QRandomGenerator random(7);
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = RecordingKind::meeting;
    r.title = title;
    r.date = date;
    r.duration = segmentCount * 3.0;
    r.appName = u"Zoom"_qs;
    r.status = Recording::Status::ready;
    r.summary = u"A summary."_qs;
    for (int s = 0; s < segmentCount; ++s) {
        QStringList line;
        for (int w = 0; w < 12; ++w)
            line << words[int(random.bounded(qsizetype(words.size())))];
        r.segments << TranscriptSegment{QUuid::createUuid(), s * 3.0, s * 3.0 + 3,
                                        u"Speaker %1"_qs.arg(1 + int(random.bounded(speakers))), line.join(u' ')};
    }
    for (int t = 0; t < 12; ++t)
        r.tasks << TaskItem::make(u"Follow up on item %1"_qs.arg(t));
    return r;
}

ShellRig& rig() {
    if (theRig)
        return *theRig;
    theRig = std::make_unique<ShellRig>(fixture::empty);
    const QDateTime now = theRig->clock.now();
    const Recording big = meetingOf(u"All-hands"_qs, segments, now.addSecs(-3600));
    const Recording small = meetingOf(u"Stand-up"_qs, 4, now.addSecs(-600));
    longMeeting = big.id;
    shortMeeting = small.id;
    theRig->library->upsertRecording(big);
    theRig->library->upsertRecording(small);
    theRig->library->flush();
    return *theRig;
}

// From selecting the long meeting to the first frame that shows its inspector: the old inspector goes,
// the new one counts the speakers' words and lays out its rows.
void BM_InspectorToFirstFrame(benchmark::State& state) {
    ShellRig& r = rig();
    r.appState->setSidebar(SidebarItem::meetings);
    r.window->showMainWindow();
    QQuickWindow* window = r.window->window();
    if (!window || !waitForFirstFrame(*window)) {
        state.SkipWithError("the window showed no frame");
        return;
    }
    bench::benchmarkChangeToFrame(
        state, *window, [&r] { r.appState->setSelectedRecording(shortMeeting); },
        [&r] { r.appState->setSelectedRecording(longMeeting); });
    QQuickItem* inspector = findItem(window->contentItem(), u"inspector"_qs);
    state.counters["speakerRows"] =
        inspector ? double(inspector->property("model").value<RecordingInspectorModel*>()->speakers().size()) : 0;
}
BENCHMARK(BM_InspectorToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The speaker counting alone: every segment's words.
void BM_SpeakerShares(benchmark::State& state) {
    const auto recording = rig().library->findRecording(longMeeting);
    for (auto _ : state)
        benchmark::DoNotOptimize(inspector::speakerShares(recording->segments));
}
BENCHMARK(BM_SpeakerShares)->Unit(benchmark::kMillisecond)->Iterations(20);

// "Copy Transcript" of the long meeting onto the desktop's clipboard (the X server's), the toast included.
void BM_CopyTranscript(benchmark::State& state) {
    ShellRig& r = rig();
    QtPasteboard clipboard;
    InspectorContext::Services services = r.recordings->inspector().services();
    services.pasteboard = &clipboard;
    InspectorContext context(services);
    RecordingInspectorModel model(&context, longMeeting);
    for (auto _ : state)
        model.copyTranscript();
    state.counters["characters"] = double(r.library->findRecording(longMeeting)->transcriptText().size());
}
BENCHMARK(BM_CopyTranscript)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    return bench::runWindowBenchmarks(argc, argv, [] { theRig.reset(); });
}
