// The MCP server on a large library: 1,000 ready recordings (about 60 MB of JSON) and 10,000
// dictations, and on one of 10,000 short recordings where every call answers within 2 s. search_library is compared with `grep -ril` of one term over the same folder, timed in
// the same run; the start-up benchmark times a fresh process until its answer to "initialize".

#include "mcp/DisplayDateFormatter.h"
#include "mcp/LibraryReader.h"
#include "mcp/LibraryTools.h"
#include "model/RecordJson.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace talvo;

namespace {

constexpr int recordingCount = 1000;
constexpr int segmentsPerRecording = 210;
constexpr int dictationCount = 10000;
const QString searchWord = QStringLiteral("roadmap");

const char* const kWords[] = {
    "the",      "we",     "budget",  "customer", "team",     "launch",   "meeting", "review",
    "decision", "plan",   "quarter", "numbers",  "design",   "release",  "update",  "think",
    "should",   "maybe",  "next",    "week",     "price",    "contract", "support", "feedback",
    "hiring",   "office", "travel",  "report",   "deadline", "draft",
};

QString sentence(QRandomGenerator& rng, int words) {
    QString s;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            s += QLatin1Char(' ');
        s += QLatin1String(kWords[rng.bounded(int(std::size(kWords)))]);
    }
    return s + QLatin1Char('.');
}

// A ready recording of the generated libraries: number `i`, `segments` segments of 20 words.
Recording benchRecording(QRandomGenerator& rng, int i, const QDateTime& date, int segments) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = RecordingKind(i % 3);
    r.title = QStringLiteral("Recording %1 ").arg(i) + sentence(rng, 3);
    r.date = date;
    r.status = Recording::Status::ready;
    for (int s = 0; s < segments; ++s)
        r.segments << TranscriptSegment{QUuid::createUuid(), s * 8.0, s * 8.0 + 7.5,
                                        s % 2 ? QStringLiteral("You") : QStringLiteral("Them"), sentence(rng, 20)};
    return r;
}

// One library for the whole run, generated in a temporary folder.
struct LargeLibrary {
    QTemporaryDir dir;
    qint64 bytes = 0;

    QString folder() const { return dir.path() + QStringLiteral("/Talvo"); }

    LargeLibrary() {
        QRandomGenerator rng(42);
        const QDateTime start(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc());
        for (int i = 0; i < recordingCount; ++i) {
            Recording r = benchRecording(rng, i, start.addSecs(qint64(i) * 3600), segmentsPerRecording);
            r.duration = 1800 + i;
            r.summary = sentence(rng, 40);
            r.highlights = QStringList{sentence(rng, 8), sentence(rng, 8)};
            r.tasks = {TaskItem::make(sentence(rng, 6)), TaskItem::make(sentence(rng, 6))};
            if (i % 10 == 0) // one recording in ten mentions the term
                r.segments[segmentsPerRecording / 2].text += QLatin1Char(' ') + searchWord;
            write(QStringLiteral("Recordings/") + uuidText(r.id) + QStringLiteral("/recording.json"),
                  recordjson::encode(r));
        }
        QList<Dictation> dictations;
        for (int i = 0; i < dictationCount; ++i) {
            Dictation d;
            d.id = QUuid::createUuid();
            d.date = start.addSecs(qint64(dictationCount - i) * 300);
            d.text = sentence(rng, 25);
            if (i % 100 == 0)
                d.text += QLatin1Char(' ') + searchWord;
            d.rawText = d.text;
            d.appName = QStringLiteral("Notes");
            d.duration = 5;
            dictations << d;
        }
        write(QStringLiteral("dictations.json"), recordjson::encode(dictations));
    }

    void write(const QString& name, const QByteArray& data) {
        const QString path = folder() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            qFatal("cannot write %s", qPrintable(path));
        bytes += data.size();
    }

    static LargeLibrary& shared() {
        static LargeLibrary library;
        return library;
    }
};

double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `grep -ril TERM` over the library folder, the baseline a user would reach for.
double grepMs(const QString& folder) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess grep;
        grep.start(QStringLiteral("grep"), {QStringLiteral("-ril"), searchWord, folder});
        grep.waitForFinished(-1);
        runs.push_back(t.nsecsElapsed() / 1e6);
        if (grep.readAllStandardOutput().isEmpty())
            qFatal("grep found nothing");
    }
    return medianMs(runs);
}

// Runs one tool per iteration; returns the median time of a call in milliseconds.
double runTool(benchmark::State& state, const QString& tool, const QJsonObject& arguments) {
    LargeLibrary& library = LargeLibrary::shared();
    DisplayDateFormatter dates(QStringLiteral("en_US"), QStringLiteral("UTC"));
    LibraryReader reader(library.folder(), dates);
    LibraryTools tools(reader);
    qsizetype answer = 0;
    std::vector<double> runs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QString text = tools.callTool(tool, arguments, QStringLiteral("bench"));
        runs.push_back(t.nsecsElapsed() / 1e6);
        answer = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["library_MB"] = library.bytes / 1e6;
    state.counters["answer_chars"] = double(answer);
    return medianMs(runs);
}

void BM_SearchLibrary(benchmark::State& state) {
    const double search =
        runTool(state, QStringLiteral("search_library"), {{QStringLiteral("query"), searchWord}});
    const double grep = grepMs(LargeLibrary::shared().folder());
    state.counters["search_ms"] = search;
    state.counters["grep_ms"] = grep;
    state.counters["search_per_grep"] = search / grep;
}
BENCHMARK(BM_SearchLibrary)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ListRecent(benchmark::State& state) {
    state.counters["list_ms"] =
        runTool(state, QStringLiteral("list_recent"), {{QStringLiteral("limit"), 50}});
}
BENCHMARK(BM_ListRecent)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Many short recordings: 10,000 ready recordings of 30 segments (about 70 MB of JSON). Every tool must
// answer within 2 s here, the longest query a client may send included.
struct ManyRecordings {
    static constexpr int count = 10000;
    QTemporaryDir dir;
    QString firstId;

    QString folder() const { return dir.path() + QStringLiteral("/Talvo"); }

    ManyRecordings() {
        QRandomGenerator rng(7);
        const QDateTime start(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc());
        for (int i = 0; i < count; ++i) {
            Recording r = benchRecording(rng, i, start.addSecs(qint64(i) * 600), 30);
            if (i == 0)
                firstId = uuidText(r.id);
            r.duration = 600;
            r.summary = sentence(rng, 30);
            r.tasks = {TaskItem::make(sentence(rng, 6))};
            const QString path = folder() + QStringLiteral("/Recordings/") + uuidText(r.id);
            QDir().mkpath(path);
            QFile f(path + QStringLiteral("/recording.json"));
            const QByteArray json = recordjson::encode(r);
            if (!f.open(QIODevice::WriteOnly) || f.write(json) != json.size())
                qFatal("cannot write %s", qPrintable(path));
        }
    }

    static ManyRecordings& shared() {
        static ManyRecordings library;
        return library;
    }
};

// The costliest query a client may send: as long as allowed, with as many distinct words as allowed
// (words of the library and words it lacks), the rest repeats.
QString longestQuery() {
    QStringList words;
    for (int i = 0; i < int(LibraryTools::maxQueryTerms); ++i)
        words << (i < int(std::size(kWords)) ? QString::fromLatin1(kWords[i]) : QStringLiteral("absent%1").arg(i));
    QString query = words.join(QLatin1Char(' '));
    while (query.size() + 7 <= LibraryTools::maxQueryCharacters)
        query += QStringLiteral(" budget");
    return query;
}

// One call on the 10,000 recordings; the median and the slowest of the runs in milliseconds.
void runOnMany(benchmark::State& state, const QString& tool, const QJsonObject& arguments) {
    ManyRecordings& library = ManyRecordings::shared();
    DisplayDateFormatter dates(QStringLiteral("en_US"), QStringLiteral("UTC"));
    LibraryReader reader(library.folder(), dates);
    LibraryTools tools(reader);
    std::vector<double> runs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QString text = tools.callTool(tool, arguments, QStringLiteral("bench"));
        runs.push_back(t.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["median_ms"] = medianMs(runs);
    state.counters["slowest_ms"] = *std::max_element(runs.begin(), runs.end());
    state.counters["within_2s"] = *std::max_element(runs.begin(), runs.end()) < 2000 ? 1 : 0;
}

void BM_ManySearchLongestQuery(benchmark::State& state) {
    runOnMany(state, QStringLiteral("search_library"), {{QStringLiteral("query"), longestQuery()}});
}
BENCHMARK(BM_ManySearchLongestQuery)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ManySearchOneWord(benchmark::State& state) {
    runOnMany(state, QStringLiteral("search_library"), {{QStringLiteral("query"), QStringLiteral("budget")}});
}
BENCHMARK(BM_ManySearchOneWord)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ManyListRecent(benchmark::State& state) {
    runOnMany(state, QStringLiteral("list_recent"), {{QStringLiteral("limit"), 50}});
}
BENCHMARK(BM_ManyListRecent)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ManyGetItem(benchmark::State& state) {
    runOnMany(state, QStringLiteral("get_item"), {{QStringLiteral("id"), ManyRecordings::shared().firstId}});
}
BENCHMARK(BM_ManyGetItem)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ManyOpenTasks(benchmark::State& state) {
    runOnMany(state, QStringLiteral("open_tasks"), {});
}
BENCHMARK(BM_ManyOpenTasks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// From fork to the last byte of the first answer line, over pipes, as a client starts the server.
void startToFirstLine(benchmark::State& state, const QByteArray& path) {
    const QByteArray dataHome = QFile::encodeName(QFileInfo(LargeLibrary::shared().folder()).path());
    const QByteArray request =
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-"
        "18\","
        "\"capabilities\":{},\"clientInfo\":{\"name\":\"bench\",\"version\":\"1\"}}}\n";
    for (auto _ : state) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            qFatal("pipe");
        const auto begin = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1]})
                ::close(fd);
            ::setenv("XDG_DATA_HOME", dataHome.constData(), 1);
            ::execl(path.constData(), path.constData(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (::write(in[1], request.constData(), size_t(request.size())) != request.size())
            qFatal("write");
        QByteArray answer;
        char buf[4096];
        while (!answer.endsWith('\n')) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                qFatal("no answer line");
            answer.append(buf, n);
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        ::close(in[1]);
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

void BM_StartToInitialize(benchmark::State& state) {
    startToFirstLine(state, QFile::encodeName(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo-mcp")));
}
BENCHMARK(BM_StartToInitialize)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

// The same with `cat`, which echoes the request at once: what starting any process costs on this
// machine at this moment, to read the figure above against.
void BM_StartToEchoBaseline(benchmark::State& state) {
    startToFirstLine(state, "/bin/cat");
}
BENCHMARK(BM_StartToEchoBaseline)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
