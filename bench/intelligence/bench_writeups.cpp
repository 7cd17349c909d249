// Write-ups of long transcripts: the plain-text fallback of a 300,000-character meeting and voice note
// (no model), and the model path against a model that answers at once, so the time measured is the time
// spent outside the model; the counter "calls" is the number of exchanges made.

#include "intelligence/AIWriter.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QRandomGenerator>

using namespace talvo;

namespace {

const QStringList vocabulary =
    QString(u"we should look at the numbers again before friday and then send them over to the team so "
            u"that everyone knows what is going on with the project this quarter it was a good call overall "
            u"but there are still open questions about scope and staffing customer feedback release notes "
            u"design review testing plan marketing launch budget timeline hiring roadmap invoice um uh"_qs)
        .split(u' ');

// Transcript lines of 8 to 30 words, alternately "You: " and "Them: ", each ending a sentence, about
// `length` characters in all.
QString transcript(qsizetype length) {
    QRandomGenerator rng(7);
    QString out;
    out.reserve(length + 256);
    bool you = true;
    while (out.size() < length) {
        out += you ? u"You: "_qs : u"Them: "_qs;
        you = !you;
        const int words = 8 + int(rng.bounded(23));
        for (int i = 0; i < words; ++i) {
            QString word = vocabulary[rng.bounded(qsizetype(vocabulary.size()))];
            if (i == 0)
                word[0] = word[0].toUpper();
            out += word;
            out += i + 1 == words ? u".\n"_qs : u" "_qs;
        }
    }
    return out;
}

// A model that is always there and answers every exchange at once.
class InstantModel : public LanguageModel {
public:
    int calls = 0;
    Availability availability() override { return Availability::available; }
    QCoro::Task<QString> respond(QString, QString) override {
        ++calls;
        co_return QStringLiteral("- Ana sends the budget\n- Bo books the launch review");
    }
};

class NoModel : public LanguageModel {
public:
    Availability availability() override { return Availability::otherReason; }
    QCoro::Task<QString> respond(QString, QString) override { co_return QString(); }
};

void meetingWithoutModel(benchmark::State& state) {
    const QString text = transcript(state.range(0));
    NoModel model;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(AIWriter::meetingNotes(text, u"Launch"_qs, model)));
}
BENCHMARK(meetingWithoutModel)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();

void voiceNoteWithoutModel(benchmark::State& state) {
    const QString text = transcript(state.range(0)).replace(u'\n', u' ');
    NoModel model;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(AIWriter::voiceNote(text, model)));
}
BENCHMARK(voiceNoteWithoutModel)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();

void meetingWithInstantModel(benchmark::State& state) {
    const QString text = transcript(state.range(0));
    InstantModel model;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(AIWriter::meetingNotes(text, u"Launch"_qs, model)));
    state.counters["calls"] = double(model.calls) / double(state.iterations());
}
BENCHMARK(meetingWithInstantModel)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void voiceNoteWithInstantModel(benchmark::State& state) {
    const QString text = transcript(state.range(0)).replace(u'\n', u' ');
    InstantModel model;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(AIWriter::voiceNote(text, model)));
    state.counters["calls"] = double(model.calls) / double(state.iterations());
}
BENCHMARK(voiceNoteWithInstantModel)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
