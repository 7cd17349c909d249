// Ask retrieval over a large library: 1,000 ready recordings of 30,000 characters and 10,000 dictations,
// for questions of 0, 1 and 5 query terms.

#include "intelligence/AskSearch.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

using namespace talvo;

namespace {

// Builds one synthetic library in memory and times searchLibrary over it, once for each registered
// question. The first benchmark to call library() pays for the build, before its timed loop
// starts, and later ones share the same read-only data. Record dates count back from this fixed
// time, which is also passed to the search, so record ages don't depend on the day of the run.
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// text() draws uniformly from this list, so repeats act as weights: "the" stands in it three times
// and comes up about three times as often as "budget", which stands in it once.
const QStringList vocabulary = [] {
    QStringList words =
        QString(u"we should look at the numbers again before friday and then send them over to the "
                u"team so that everyone knows what is going on with the project this quarter it was "
                u"a good call overall but there are still open questions about scope and staffing "
                u"customer feedback release notes design review testing plan marketing launch"_qs)
            .split(u' ');
    // Rarer words that the questions ask for.
    words << u"budget"_qs << u"timeline"_qs << u"hiring"_qs << u"roadmap"_qs << u"invoice"_qs;
    return words;
}();

// Returns exactly `length` characters. The last word can overshoot, which the extra 16 reserved
// cover, and the cut may leave a partial word at the end.
QString text(QRandomGenerator& rng, qsizetype length) {
    QString out;
    out.reserve(length + 16);
    while (out.size() < length) {
        out += vocabulary[rng.bounded(qsizetype(vocabulary.size()))];
        out += QLatin1Char(' ');
    }
    out.truncate(length);
    return out;
}

struct Library {
    QList<Recording> recordings;
    QList<Dictation> dictations;
};

const Library& library() {
    // The fixed seed gives the same texts on every run, though the ids differ. All texts draw from
    // one generator, so an added or moved draw changes every text after it.
    static const Library lib = [] {
        QRandomGenerator rng(42);
        Library l;
        for (int i = 0; i < 1000; ++i) {
            Recording r;
            r.id = QUuid::createUuid();
            r.kind = RecordingKind(i % 3);
            r.title = u"Meeting %1"_qs.arg(i);
            r.date = now.addSecs(-qint64(i) * 3600 * 2); // one every two hours, back about 83 days
            r.status = Recording::Status::ready;
            r.summary = text(rng, 400);
            r.tasks = {TaskItem::make(u"Follow up with the team"_qs)};
            // Transcript lines of about 120 characters up to 30,000 characters of full text.
            qsizetype size = r.fullText().size();
            while (size < 30000) {
                // The last line is shortened to fit: at size 29,950 it gets 50 characters, and the
                // 7 added below end the loop at 30,007.
                const QString line = text(rng, std::min<qsizetype>(120, 30000 - size));
                r.segments.append({QUuid::createUuid(), 0, 1, u"Them"_qs, line});
                size += line.size() + 7;
            }
            l.recordings.append(std::move(r));
        }
        for (int i = 0; i < 10000; ++i) {
            Dictation d;
            d.id = QUuid::createUuid();
            d.date = now.addSecs(-qint64(i) * 600);
            // 40 to 339 characters, as bounded(300) excludes 300.
            d.text = text(rng, 40 + rng.bounded(300));
            d.appName = u"Mail"_qs;
            l.dictations.append(std::move(d));
        }
        return l;
    }();
    return lib;
}

void search(benchmark::State& state, const QString& question) {
    const Library& lib = library();
    for (auto _ : state) {
        QList<AskSource> found = searchLibrary(question, lib.recordings, lib.dictations, 6, now);
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK_CAPTURE(search, terms0, u"What did we decide?"_qs)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(search, terms1, u"What about the budget?"_qs)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(search, terms5, u"budget timeline hiring roadmap invoice"_qs)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The worst case: no term occurs anywhere, so every text is scanned to its end once per term.
BENCHMARK_CAPTURE(search, terms5_absent, u"quarterly forecast migration vendor contract"_qs)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
