/*
 * Runs YTDLP against a shell script put where the downloader belongs, inside a temporary library
 * folder made anew for each test. A test first writes step files that tell the script what to
 * print and how to exit, then starts a download, and afterwards reads the log of arguments to see
 * which calls were made and in what order. Releases come from a loopback hub, and a manual clock
 * fixes the age of the last update. Since the methods under test are coroutines that throw, small
 * helpers run them to their end and turn the exception into plain data. The last test swaps the
 * script for the real downloader.
 */
#include "fakes/FakeHub.h"
#include "fakes/ManualClock.h"
#include "model/Cancellation.h"
#include "model/UserDefaults.h"
#include "recordings/YTDLP.h"
#include "speechmodels/FileDownloader.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace talvo;
using talvo::testing::FakeHub;
using namespace std::chrono_literals;

namespace {

// The outcome of a coroutine as data: value is set when it returned, error when it threw. An empty
// error is how the tests recognise success.
template <typename T> struct Result {
    std::optional<T> value;
    QString error;
    bool cancelled = false;
};

// The task is taken by value, so this coroutine's frame keeps it alive while it is suspended.
template <typename T> QCoro::Task<Result<T>> capture(QCoro::Task<T> task) {
    Result<T> result;
    try {
        result.value = co_await std::move(task);
    } catch (const DownloadError& error) {
        // Handlers are tried in order, so the one that can tell a cancellation from a failure
        // stands before the general one.
        result.error = error.message();
        result.cancelled = error.isCancelled();
    } catch (const std::exception& error) {
        result.error = describe(error);
    }
    co_return result;
}

// Result keeps its value in an optional, which cannot hold void. Wrapping a task without a result
// in one that returns true lets it go through capture as well.
QCoro::Task<bool> finished(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}

template <typename T> Result<T> await(QCoro::Task<T> task) {
    // waitFor spins an event loop until the task is done, so processes, timers and network replies
    // go on while the test stands still here.
    return QCoro::waitFor(capture(std::move(task)));
}

// The marker keeps a missing file apart from an empty one. In Rig::calls a missing log becomes one
// unfinished call, which is dropped, so the result is an empty list.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Opening for writing truncates an existing file but keeps its permissions, so replacing the
// installed script leaves it executable. Empty bytes still create the file, which is how the
// `seen` markers are made.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A shell command that writes `bytes` exactly, whatever they hold.
QByteArray printed(const QByteArray& bytes, bool toErrors = false) {
    // Letters, digits and spaces stand as they are; other bytes become three octal digits, so a
    // tab is \011 and a percent sign \045. Quotes, percent signs and backslashes therefore never
    // reach the shell or printf as syntax. The padding matters: without it a digit that follows
    // would be read as part of the escape.
    QByteArray format;
    for (const char c : bytes) {
        // The cast is needed because isalnum is undefined for negative values, which bytes above
        // 127 are where char is signed.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ')
            format += c;
        else
            format += '\\' + QByteArray::number(static_cast<unsigned char>(c), 8).rightJustified(3, '0');
    }
    return "printf '" + format + "'" + (toErrors ? " >&2" : "") + "\n";
}

// The downloader's stand-in: a shell script that logs its arguments and plays one scripted step per call.
// Downloads play "run1", "run2", ... (else "run"); "-U" plays "update". A step may call `ack` to wait
// until the test has seen the progress so far, so the output arrives in known chunks.
const QByteArray fakeTool = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$@" @end >> "$here/calls"
seen=0
ack() { seen=$((seen+1)); while [ ! -e "$here/seen$seen" ]; do sleep 0.01; done; }
if [ "$1" = "-U" ]; then
    step=update
else
    runs=$(($(cat "$here/runs" 2>/dev/null || echo 0) + 1))
    echo $runs > "$here/runs"
    step=run$runs
fi
[ -f "$here/$step" ] || step=run
[ -f "$here/$step" ] || exit 0
. "$here/$step"
)";

QByteArray sha256(const QByteArray& bytes) {
    // The digest is lower-case hexadecimal, the form used in the sums files below.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The fixed present for the manual clock and for the stored update dates, so that "exactly 7 days"
// is exact to the second.
const QDateTime now(QDate(2025, 3, 10), QTime(9, 30), Qt::UTC);

// The peak resident size of this process (VmHWM), in kB.
qint64 residentPeakKb() {
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line looks like "VmHWM:    1234 kB": dropping the six characters of the tag and trimming
    // leaves "1234 kB", whose first word is the number.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

QStringList listed(const QString& folder) {
    // Hidden files are listed too, so a temporary file left behind under a dotted name would show
    // up in the comparison.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Most slots follow one pattern: build a Rig, write the steps, await the call, then compare the
// result with the log of calls.
class TestYTDLP : public QObject {
    Q_OBJECT

    // One library folder per test, with the stand-in installed unless a test removes it.
    struct Rig {
        // Members are built from top to bottom and destroyed in reverse. The folder comes first
        // because the paths below derive from it, and the tool comes last because it works on the
        // network, defaults, clock and hub above it.
        QTemporaryDir home;
        QString library = home.filePath(u"Talvo"_qs);
        QString bin = library + u"/bin"_qs;
        QString folder = home.filePath(u"Talvo/Recordings/ABC"_qs);
        UserDefaults defaults{home.filePath(u"Talvo.json"_qs)};
        ManualClock clock{now};
        QNetworkAccessManager network;
        FakeHub hub;
        // An absolute path replaces the path of the base URL, so the hub must serve the release
        // under /rel/.
        YTDLP tool{network,
                   defaults,
                   clock,
                   {.toolPath = YTDLP::toolPathIn(library),
                    .releaseBase = hub.baseUrl().resolved(QUrl(u"/rel"_qs))}};

        Rig() {
            QDir().mkpath(bin);
            QDir().mkpath(folder);
            writeFile(tool_(), fakeTool);
            // A newly written file is not executable, and the tool is started directly, so the
            // owner's execute bit has to be added.
            QFile::setPermissions(tool_(), QFile::permissions(tool_()) | QFileDevice::ExeOwner);
        }
        // This must name the same file as YTDLP::toolPathIn(library), or the script would be put
        // where the tool does not look.
        QString tool_() const { return bin + u"/yt-dlp"_qs; }
        // Step files lie beside the script, which finds them through its own directory. They are
        // sourced rather than executed, so they need no execute bit and can call `ack`.
        void step(const QString& name, const QByteArray& script) { writeFile(bin + '/' + name, script); }
        // Each call's arguments, in order.
        QList<QStringList> calls() const {
            // One open list collects arguments until an @end line closes it and opens the next.
            // The log "-U", "@end" gives one call with "-U" and an empty open list, which is
            // removed after the loop. The empty piece after the last line feed is skipped because
            // the open list is still empty then.
            QList<QStringList> all{{}};
            for (const QString& line : QString::fromUtf8(readFile(bin + u"/calls"_qs)).split('\n')) {
                if (line == u"@end")
                    all.append(QStringList());
                else if (!line.isEmpty() || !all.last().isEmpty())
                    all.last().append(line);
            }
            all.removeLast();
            return all;
        }
        // The link is the same for each call; it matters only to tests that look at the arguments,
        // and those pass their own.
        QCoro::Task<LinkImporter::Fetched> download(std::function<void(double)> progress = {},
                                                    const Cancellation* cancellation = nullptr) {
            return tool.download(QUrl(u"https://www.youtube.com/watch?v=abc"_qs), folder, std::move(progress),
                                 cancellation);
        }
    };

private slots:
    void initTestCase() {
        // A proxy that refuses everything: were anything to reach past loopback, it would fail here.
        qputenv("http_proxy", "http://127.0.0.1:9");
        qputenv("https_proxy", "http://127.0.0.1:9");
        // The exception lets the loopback hub through. Child processes inherit these variables, so
        // the real downloader is bound by them too.
        qputenv("no_proxy", "127.0.0.1,localhost");
    }

    void arguments() {
        Rig rig;
        // The percent sign and the space must arrive unchanged in a single argument. The folder is
        // passed with -P and stays out of the -o template, where a percent sign starts a field.
        const QString folder = rig.home.filePath(u"100% talk"_qs);
        QDir().mkpath(folder);
        QVERIFY(writeFile(folder + u"/source.m4a"_qs, "audio"));
        // The run must report an existing file to count as a success; a failure would add an
        // update and a second run to the log.
        rig.step(u"run"_qs, printed(("FILE\t" + folder + "/source.m4a\n").toUtf8()));

        const auto result = await(rig.tool.download(QUrl(u"https://youtu.be/-U"_qs), folder, {}));

        QCOMPARE(result.error, QString());
        const QStringList expected{
            u"--ignore-config"_qs,
            u"--no-playlist"_qs,
            u"--no-warnings"_qs,
            u"--newline"_qs,
            u"--progress"_qs,
            u"--no-part"_qs,
            u"-f"_qs,
            u"bestaudio[ext=m4a]/bestaudio[acodec^=mp4a]/18/best[ext=mp4]"_qs,
            u"-P"_qs,
            folder,
            u"-o"_qs,
            u"source.%(ext)s"_qs,
            u"--print"_qs,
            u"before_dl:TITLE\t%(title)s\t%(channel)s\t%(duration)s"_qs,
            u"--print"_qs,
            u"after_move:FILE\t%(filepath)s"_qs,
            u"--no-simulate"_qs,
            u"--"_qs,
            u"https://youtu.be/-U"_qs,
        };
        // Comparing with a list of one call also shows that no update and no retry took place. The
        // "--" before the link keeps it from being read as an option.
        QCOMPARE(rig.calls(), QList<QStringList>{expected});
    }

    // Output chunks as the tool writes them ("%F" stands for the target folder, which holds source.m4a
    // and source.webm; its parent holds elsewhere.m4a).
    void output_data() {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QVariant>("duration");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<double>>("reports");
        // An invalid QVariant stands for "no duration". Rows that expect an error leave the title,
        // source and file name empty, since the test returns before comparing them.
        const QVariant none;
        const QString noAudio = u"Download failed: YouTube didn't return any audio"_qs;

        QTest::newRow("title, NA channel and duration, then the file")
            << QByteArrayList{"TITLE\tMy talk\tNA\tNA\nFILE\t%F/source.m4a\n"} << u"My talk"_qs
            << u"YouTube"_qs << none << u"source.m4a"_qs << QString() << QList<double>{};
        QTest::newRow("a title NA stays the title")
            << QByteArrayList{"TITLE\tNA\tChannel\t12.5\nFILE\t%F/source.m4a\n"} << u"NA"_qs << u"Channel"_qs
            << QVariant(12.5) << u"source.m4a"_qs << QString() << QList<double>{};
        // Empty is not the same as NA: an empty title or channel is kept, while a channel of NA
        // becomes "YouTube".
        QTest::newRow("empty fields are kept")
            << QByteArrayList{"TITLE\t\t\t60\nFILE\t%F/source.m4a\n"} << QString() << QString()
            << QVariant(60.0) << u"source.m4a"_qs << QString() << QList<double>{};
        // A TITLE line needs four fields, counting the tag itself; with fewer, the default title
        // and source remain.
        QTest::newRow("a TITLE line of three fields is ignored")
            << QByteArrayList{"TITLE\tOnly\tthree\nFILE\t%F/source.m4a\n"} << u"YouTube video"_qs
            << u"YouTube"_qs << none << u"source.m4a"_qs << QString() << QList<double>{};
        QTest::newRow("FILE without TITLE")
            << QByteArrayList{"FILE\t%F/source.webm\n"} << u"YouTube video"_qs << u"YouTube"_qs << none
            << u"source.webm"_qs << QString() << QList<double>{};
        // The second TITLE line replaces the first as a whole: its NA clears the duration of 1
        // that came before.
        QTest::newRow("later lines win")
            << QByteArrayList{"TITLE\tFirst\tA\t1\nFILE\t%F/source.webm\nTITLE\tSecond\tB\tNA\nFILE\t%F/"
                              "source.m4a\n"}
            << u"Second"_qs << u"B"_qs << none << u"source.m4a"_qs << QString() << QList<double>{};
        QTest::newRow("no FILE line") << QByteArrayList{"TITLE\tX\tY\t1\n"} << QString() << QString() << none
                                      << QString() << noAudio << QList<double>{};
        // The file named here does exist, so it is refused for its place and not for being absent.
        QTest::newRow("FILE outside the folder")
            << QByteArrayList{"FILE\t%F/../elsewhere.m4a\n"} << QString() << QString() << none << QString()
            << noAudio << QList<double>{};
        QTest::newRow("FILE that does not exist")
            << QByteArrayList{"FILE\t%F/source.opus\n"} << QString() << QString() << none << QString()
            << noAudio << QList<double>{};
        QTest::newRow("several percentages in one chunk report the last")
            << QByteArrayList{"[download]   1.0% of 3.00MiB\n[download]  20.0% of 3.00MiB\n[download]  45.3% "
                              "of "
                              "3.00MiB at 1.00MiB/s\nFILE\t%F/source.m4a\n"}
            << u"YouTube video"_qs << u"YouTube"_qs << none << u"source.m4a"_qs << QString()
            << QList<double>{0.453};
        QTest::newRow("one report per chunk")
            << QByteArrayList{"[download]  10.0%\n", "[download] 100%\nFILE\t%F/source.m4a\n"}
            << u"YouTube video"_qs << u"YouTube"_qs << none << u"source.m4a"_qs << QString()
            << QList<double>{0.1, 1.0};
        // "1.2.3" looks like a percentage but does not parse, so the last one that does, 10.0, is
        // reported as 0.1.
        QTest::newRow("a percentage that is no number is passed over")
            << QByteArrayList{"[download]  10.0%\n[download] 1.2.3%\n[download] Destination: x\nFILE\t%F/"
                              "source.m4a\n"}
            << u"YouTube video"_qs << u"YouTube"_qs << none << u"source.m4a"_qs << QString()
            << QList<double>{0.1};
        QTest::newRow("only percentages that are no numbers report nothing")
            << QByteArrayList{"[download] 1..5%\n[download] .%\nFILE\t%F/source.m4a\n"} << u"YouTube video"_qs
            << u"YouTube"_qs << none << u"source.m4a"_qs << QString() << QList<double>{};
        QTest::newRow("a tag and a percentage on two lines are no progress")
            << QByteArrayList{"[download]\n 30.0%\nFILE\t%F/source.m4a\n"} << u"YouTube video"_qs
            << u"YouTube"_qs << none << u"source.m4a"_qs << QString() << QList<double>{};
        // The letter é is the two bytes c3 a9, and the chunk ends between them. Decoding must
        // carry the first byte over to the next chunk. The progress line in the first chunk yields
        // the report that lets the script go on.
        QTest::newRow("a character split between chunks")
            << QByteArrayList{"[download]   5.0%\nTITLE\tCaf\xc3",
                              "\xa9 talk\tChannel\t61\nFILE\t%F/source.m4a\n"}
            << u"Café talk"_qs << u"Channel"_qs << QVariant(61.0) << u"source.m4a"_qs << QString()
            << QList<double>{0.05};
        // The byte c9 opens a two-byte character, but the "c" after it cannot complete one. The
        // lone byte becomes U+FFFD and the "c" is kept as text.
        QTest::newRow("a broken character at the end of a chunk")
            << QByteArrayList{"[download]   5.0%\nTITLE\tCaf\xc9",
                              "ce talk\tChannel\t61\nFILE\t%F/source.m4a\n"}
            << u"Caf\uFFFDce talk"_qs << u"Channel"_qs << QVariant(61.0) << u"source.m4a"_qs << QString()
            << QList<double>{0.05};
    }
    void output() {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QString, title);
        QFETCH(QString, source);
        QFETCH(QVariant, duration);
        QFETCH(QString, fileName);
        QFETCH(QString, error);
        QFETCH(QList<double>, reports);

        Rig rig;
        // The last name climbs out of the target folder and creates the file for the row that
        // reports one outside it.
        for (const char* name : {"source.m4a", "source.webm", "../elsewhere.m4a"})
            QVERIFY(writeFile(rig.folder + '/' + QLatin1String(name), "audio"));
        QByteArray script;
        // An `ack` goes between two chunks, so the script waits until the earlier one has been
        // reported. Each chunk except the last must therefore cause exactly one report, or the
        // count of markers and the count of waits would drift apart and the script would hang.
        for (const QByteArray& chunk : chunks)
            script += (script.isEmpty() ? "" : "ack\n") +
                      printed(QByteArray(chunk).replace("%F", rig.folder.toUtf8()));
        rig.step(u"run"_qs, script);

        QList<double> seen;
        // The list has already grown when its size is read, so the first report creates seen1, the
        // marker that the first `ack` waits for.
        const auto result = await(rig.download([&](double fraction) {
            seen.append(fraction);
            writeFile(rig.bin + u"/seen"_qs + QString::number(seen.size()), {});
        }));

        QCOMPARE(result.error, error);
        QCOMPARE(seen.size(), reports.size());
        for (qsizetype i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], reports[i]);
        if (!error.isEmpty())
            return;
        QCOMPARE(result.value->title, title);
        QCOMPARE(result.value->source, source);
        QCOMPARE(result.value->duration.has_value(), duration.isValid());
        if (duration.isValid())
            QCOMPARE(*result.value->duration, duration.toDouble());
        QCOMPARE(result.value->fileName, fileName);
        // The output was accepted at the first attempt, with neither an update nor a retry.
        QCOMPARE(rig.calls().size(), 1);
    }

    // Hundreds of megabytes of output pass through without being kept: memory stays flat, and the result
    // lines are still read.
    void largeOutputIsNotKept_data() {
        QTest::addColumn<QByteArray>("noise"); // shell commands that write about 200 MB
        // Each line is 52 bytes with its line feed, so 3,700,000 of them make about 192 MB.
        QTest::newRow("200 MB of progress lines")
            << QByteArray("yes '[download]  50.0% of 3.00MiB at 1.00MiB/s ETA 00:01' | head -n 3700000\n");
        // The closing line feed ends the long line; without it the FILE line would be glued to its
        // end and not be recognised.
        QTest::newRow("a 200 MB line without a line feed")
            << QByteArray("head -c 200000000 /dev/zero | tr '\\0' x\nprintf '\\n'\n");
    }
    void largeOutputIsNotKept() {
        QFETCH(QByteArray, noise);
        Rig rig;
        QVERIFY(writeFile(rig.folder + u"/source.m4a"_qs, "audio"));
        rig.step(u"run"_qs, printed("TITLE\tLong talk\tChannel\t61\n") + noise +
                                printed("FILE\t" + rig.folder.toUtf8() + "/source.m4a\n"));
        // The peak resident size starts again from here.
        QFile clear(u"/proc/self/clear_refs"_qs);
        // Without the reset, a higher peak from an earlier row would stay in force and hide growth
        // below it.
        QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        // QFile buffers the write, so it is the closing that hands the byte to the kernel. It has
        // to happen before the first reading.
        clear.close();
        const qint64 before = residentPeakKb();
        QList<double> seen;
        const auto result = await(rig.download([&](double fraction) { seen.append(fraction); }));
        const qint64 grew = residentPeakKb() - before;
        QVERIFY2(result.value, qPrintable(result.error));
        QCOMPARE(result.value->title, u"Long talk"_qs);
        QCOMPARE(result.value->fileName, u"source.m4a"_qs);
        // The limit is 64 MiB, about a third of what passes through, so keeping the output would
        // go over it while ordinary growth does not.
        QVERIFY2(grew < 64 * 1024, qPrintable(u"the peak grew by %1 kB"_qs.arg(grew)));
        // The single long line carries no percentage, so only the row made with `yes` can expect a
        // report.
        if (noise.startsWith("yes"))
            QVERIFY(!seen.isEmpty() && seen.last() == 0.5);
    }

    // Both attempts fail; the second attempt's standard error gives the detail.
    void failures_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("error");
        // The warning comes first on purpose: the detail must be taken from the ERROR line and not
        // from the start of the output.
        const QByteArray warningThenError =
            printed("WARNING: slow\nERROR: [youtube] abc: Video unavailable\n", true) + "exit 1\n";
        QTest::newRow("a warning, then the error line")
            << warningThenError << warningThenError
            << u"Download failed: [youtube] abc: Video unavailable"_qs;
        QTest::newRow("one line without ERROR") << QByteArray() << printed("Killed\n", true) + "exit 2\n"
                                                << u"Download failed: Killed"_qs;
        // The line only has to contain ERROR, without a colon and not at its start, to be
        // preferred over the later "last words".
        QTest::newRow("the last line naming ERROR, wherever it stands")
            << QByteArray() << printed("a\nan ERROR happened\nlast words\n", true) + "exit 1\n"
            << u"Download failed: an ERROR happened"_qs;
        // The tag is removed wherever it occurs, so "ERROR: outer ERROR: inner" becomes "outer
        // inner".
        QTest::newRow("every ERROR: goes")
            << QByteArray() << printed("ERROR: outer ERROR: inner\n", true) + "exit 1\n"
            << u"Download failed: outer inner"_qs;
        // With no text to show, the message falls back to the exit code, here 3.
        QTest::newRow("nothing on standard error")
            << QByteArray() << QByteArray("exit 3\n") << u"Download failed: yt-dlp stopped (3)"_qs;
        QTest::newRow("the retry's error is final") << printed("ERROR: first\n", true) + "exit 1\n"
                                                    << printed("ERROR: second\n", true) + "exit 1\n"
                                                    << u"Download failed: second"_qs;
        // Three million bytes are far more than a pipe holds, so the tool would block in its write
        // if standard error were not drained while it runs. The line feed before "ERROR: late"
        // separates it from the run of w characters.
        QTest::newRow("megabytes on standard error never block the tool")
            << QByteArray()
            << "head -c 3000000 /dev/zero | tr '\\0' 'w' >&2\n" + printed("\nERROR: late\n", true) +
                   "exit 1\n"
            << u"Download failed: late"_qs;
    }
    void failures() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, error);

        Rig rig;
        // An empty first step means a plain failure without a message, for the rows in which only
        // the second attempt matters.
        rig.step(u"run1"_qs, first.isEmpty() ? QByteArray("exit 1\n") : first);
        rig.step(u"run2"_qs, second);
        // The update fails as well, and the second attempt is still made.
        rig.step(u"update"_qs, "exit 1\n");

        const auto result = await(rig.download());

        QCOMPARE(result.error, error);
        const QList<QStringList> calls = rig.calls();
        // The order is download, update, download, and the second download repeats the arguments
        // of the first.
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[1], YTDLP::updateArguments());
        QCOMPARE(calls[2], calls[0]);
        // An update made for a retry does not store a date, unlike the scheduled one tested in
        // `schedule`.
        QVERIFY(!rig.defaults.hasValue(YTDLP::updatedKey()));
    }

    void retryAfterUpdate() {
        Rig rig;
        // Six days is within the limit of seven, so no scheduled update runs first and the first
        // call is the download.
        const QString sixDaysAgo = now.addDays(-6).toString(Qt::ISODate);
        rig.defaults.setValue(YTDLP::updatedKey(), sixDaysAgo);
        QVERIFY(writeFile(rig.folder + u"/source.m4a"_qs, "audio"));
        // The failed run prints a title before it fails. The result must come from the second run
        // alone, so "Stale" must not survive.
        rig.step(u"run1"_qs, printed("TITLE\tStale\tOld\t1\n") + printed("ERROR: unable to extract\n", true) +
                                 "exit 1\n");
        // No "update" step is written, nor a plain "run" to fall back on, so the script exits with
        // 0 for "-U" and the update counts as done.
        rig.step(u"run2"_qs,
                 printed(("TITLE\tFresh\tNew\t2\nFILE\t" + rig.folder + "/source.m4a\n").toUtf8()));

        const auto result = await(rig.download());

        QCOMPARE(result.error, QString());
        QCOMPARE(result.value->title, u"Fresh"_qs);
        QCOMPARE(result.value->source, u"New"_qs);
        QCOMPARE(rig.calls().size(), 3);
        QCOMPARE(rig.calls()[1], YTDLP::updateArguments());
        // Even a successful update leaves the stored date alone when it was made for a retry.
        QCOMPARE(rig.defaults.value(YTDLP::updatedKey()).toString(), sixDaysAgo);
    }

    void schedule_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<bool>("updates");
        const QByteArray works = "exit 0\n";
        const QByteArray fails = printed("ERROR: no network\n", true) + "exit 1\n";
        QTest::newRow("no date: no update") << QVariant() << works << false;
        QTest::newRow("6 days old: no update")
            << QVariant(now.addDays(-6).toString(Qt::ISODate)) << works << false;
        // The limit is strict: a date must be more than seven days old to cause an update.
        QTest::newRow("exactly 7 days old: no update")
            << QVariant(now.addDays(-7).toString(Qt::ISODate)) << works << false;
        QTest::newRow("8 days old: update first")
            << QVariant(now.addDays(-8).toString(Qt::ISODate)) << works << true;
        // The date is renewed after a failed update too, so an offline machine does not repeat the
        // attempt before each download.
        QTest::newRow("8 days old, failed update: renewed all the same")
            << QVariant(now.addDays(-8).toString(Qt::ISODate)) << fails << true;
        // Text that cannot be read as a date is treated like a missing one, and it is left as it
        // stands.
        QTest::newRow("not a date: no update") << QVariant(u"last week"_qs) << works << false;
    }
    void schedule() {
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, update);
        QFETCH(bool, updates);

        Rig rig;
        if (stored.isValid())
            rig.defaults.setValue(YTDLP::updatedKey(), stored);
        QVERIFY(writeFile(rig.folder + u"/source.m4a"_qs, "audio"));
        rig.step(u"update"_qs, update);
        rig.step(u"run"_qs, printed(("FILE\t" + rig.folder + "/source.m4a\n").toUtf8()));

        const auto result = await(rig.download());

        // A failed scheduled update does not fail the download that follows it.
        QCOMPARE(result.error, QString());
        const QList<QStringList> calls = rig.calls();
        QCOMPARE(calls.size(), updates ? 2 : 1);
        // When an update is due it is the first call, so the download already runs with the
        // result.
        QCOMPARE(calls.first() == YTDLP::updateArguments(), updates);
        // Without an update the stored value must come back unchanged; for the row without a date
        // that is an invalid QVariant.
        QCOMPARE(rig.defaults.value(YTDLP::updatedKey()),
                 updates ? QVariant(now.toString(Qt::ISODate)) : stored);
    }

    // A run that must stop before its tool ends: it writes one progress line, then waits.
    void stops_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("silent for the timeout")
            << u"silence"_qs << u"Download failed: yt-dlp stopped responding"_qs << false;
        QTest::newRow("cancelled") << u"cancel"_qs << u"cancelled"_qs << true;
        QTest::newRow("the application quits") << u"quit"_qs << u"cancelled"_qs << true;
    }
    void stops() {
        QFETCH(QString, how);
        QFETCH(QString, error);
        QFETCH(bool, cancelled);

        Rig rig;
        // This tool has its own timeout: 300 ms where silence is the subject, and 60 s in the
        // other rows, so that the timeout cannot fire before the cancellation.
        YTDLP tool(rig.network, rig.defaults, rig.clock,
                   {.toolPath = rig.tool_(), .silenceTimeout = how == u"silence" ? 300ms : 60s});
        // The `exec` turns the shell into the sleep, so stopping the process stops the sleep
        // itself. Without it the sleep would be a child that could outlive the shell and hold its
        // output open.
        rig.step(u"run"_qs, printed("[download]  12.0%\n") + "exec sleep 60\n");
        Cancellation cancellation;
        QElapsedTimer clock;
        clock.start();

        // Calling run directly leaves out the update and retry logic of download, so the message
        // belongs to this one process.
        const auto result = await(tool.run(
            YTDLP::downloadArguments(QUrl(u"https://youtu.be/x"_qs), rig.folder),
            [&](double) {
                // This is reached from the first progress line, so the tool is certain to be
                // running when the stop comes. The quit row triggers the aboutToQuit signal by
                // name, because it is private to Qt, and the test's own event loop keeps going.
                if (how == u"cancel")
                    cancellation.cancel();
                else if (how == u"quit")
                    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
            },
            &cancellation));

        QCOMPARE(result.error, error);
        // Quitting counts as a cancellation, while a tool that falls silent is an ordinary
        // failure.
        QCOMPARE(result.cancelled, cancelled);
        // A run ends only once its process has ended, and this one would sleep for a minute.
        QVERIFY2(clock.elapsed() < 30000, "the tool was not stopped");
    }

    void cancelledDownloadIsNotRetried() {
        Rig rig;
        rig.step(u"run"_qs, printed("[download]  12.0%\n") + "exec sleep 60\n");
        Cancellation cancellation;

        const auto result = await(rig.download([&](double) { cancellation.cancel(); }, &cancellation));

        QVERIFY(result.cancelled);
        // An ordinary failure would lead to an update and a second download, three calls in all; a
        // cancellation must end after the first.
        QCOMPARE(rig.calls().size(), 1);
    }

    void toolThatCannotStart() {
        Rig rig;
        // The file exists and is still executable, but the system cannot start it because its
        // interpreter is missing. This reaches the path for a failed start, not the one for a tool
        // that is not installed.
        QVERIFY(writeFile(rig.tool_(), "#!/nonexistent/interpreter\n"));

        const auto result = await(rig.tool.run({u"--version"_qs}));

        QVERIFY(!result.value);
        QVERIFY(!result.cancelled);
        // The message for a failed start is passed on without the "Download failed" prefix that
        // the other failures carry.
        QVERIFY2(!result.error.isEmpty() && !result.error.startsWith(u"Download failed"_qs),
                 qPrintable(result.error));
    }

    // Every row starts from an installed copy: an install replaces it only with a checked release.
    void install_data() {
        // A row combines the status of the asset with a sums file, and a refusal gives the same
        // message whatever its cause.
        QTest::addColumn<int>("assetStatus");
        QTest::addColumn<QByteArray>("sums"); // "%SUM" is the asset's real digest; empty: no sums file
        QTest::addColumn<QString>("error");
        const QString missing = u"Download failed: couldn't get the YouTube downloader"_qs;
        QTest::newRow("matching sum") << 200 << QByteArray("%SUM  yt-dlp\n") << QString();
        // The sums file may list other assets, end its lines with CR LF, and mark binary mode with
        // an asterisk before the name.
        QTest::newRow("among other assets, binary mode")
            << 200 << QByteArray(sha256("other") + "  yt-dlp_macos\r\n%SUM *yt-dlp\r\n") << QString();
        QTest::newRow("wrong sum") << 200 << QByteArray(sha256("other") + "  yt-dlp\n") << missing;
        QTest::newRow("no sums file") << 200 << QByteArray() << missing;
        // The digest is right but stands beside a longer name, so the name must match in full and
        // not merely at its start.
        QTest::newRow("sums without the asset") << 200 << QByteArray("%SUM  yt-dlp_linux\n") << missing;
        // The sum agrees with the asset here, so the status alone has to stop the install.
        QTest::newRow("asset not found") << 404 << QByteArray("%SUM  yt-dlp\n") << missing;
    }
    void install() {
        QFETCH(int, assetStatus);
        QFETCH(QByteArray, sums);
        QFETCH(QString, error);

        Rig rig;
        const QByteArray asset = "#!/bin/sh\necho new\n";
        rig.hub.setResponse(u"/rel/yt-dlp"_qs, FakeHub::Response::answer(assetStatus, asset));
        // The digest is filled in here because the rows are written before the asset exists. An
        // empty column leaves the hub without a sums file.
        if (!sums.isEmpty())
            rig.hub.setFile(u"/rel/SHA2-256SUMS"_qs, sums.replace("%SUM", sha256(asset)));

        const auto result = await(finished(rig.tool.install()));

        QCOMPARE(result.error, error);
        // The folder holds the tool and nothing else after success and after failure alike, so no
        // partial download stays behind.
        QCOMPARE(listed(rig.bin), QStringList{u"yt-dlp"_qs});
        // After a refusal the earlier copy must still be there byte for byte, which rules out
        // writing over it before the check.
        QCOMPARE(readFile(rig.tool_()), error.isEmpty() ? asset : fakeTool);
        QCOMPARE(rig.defaults.hasValue(YTDLP::updatedKey()), error.isEmpty());
        if (error.isEmpty()) {
            QCOMPARE(rig.defaults.value(YTDLP::updatedKey()).toString(), now.toString(Qt::ISODate));
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(rig.tool_()).constData(), &status), 0);
            // The mask drops the file type and keeps the permission and special bits, so this asks
            // for exactly 0755.
            QCOMPARE(status.st_mode & 07777, mode_t(0755));
        }
    }

    // Two imports that find no tool install it once; both then run it.
    void firstDownloadsInstallOnce() {
        Rig rig;
        QVERIFY(QFile::remove(rig.tool_()));
        // The release is the logging script itself, so after the install the calls can be read
        // from the log as usual.
        rig.hub.setFile(u"/rel/yt-dlp"_qs, fakeTool);
        rig.hub.setFile(u"/rel/SHA2-256SUMS"_qs, sha256(fakeTool) + "  yt-dlp\n");
        const QString other = rig.home.filePath(u"Talvo/Recordings/DEF"_qs);
        QDir().mkpath(other);
        for (const QString& folder : {rig.folder, other})
            QVERIFY(writeFile(folder + u"/source.m4a"_qs, "audio"));
        // The empty loop leaves the last argument, the link, in `a`, and its ending picks the
        // target folder. The link is printed as the title, so a mix-up between the two imports
        // would show. Both use the common "run" step, since two scripts running at once cannot
        // rely on the run counter.
        rig.step(u"run"_qs,
                 "for a; do :; done\n"
                 "case \"$a\" in *one) f=" +
                     rig.folder.toUtf8() + ";; *) f=" + other.toUtf8() +
                     ";; esac\nprintf 'TITLE\\t%s\\tNA\\tNA\\nFILE\\t%s/source.m4a\\n' \"$a\" \"$f\"\n");

        // QCoro tasks start running when they are called, so both imports have found the tool
        // missing before either is waited for. Waiting for the first also moves the second
        // forward, as they share the event loop.
        auto first = capture(rig.tool.download(QUrl(u"https://youtu.be/one"_qs), rig.folder, {}));
        auto second = capture(rig.tool.download(QUrl(u"https://youtu.be/two"_qs), other, {}));
        const auto a = QCoro::waitFor(first);
        const auto b = QCoro::waitFor(second);

        QCOMPARE(a.error, QString());
        QCOMPARE(b.error, QString());
        QCOMPARE(a.value->title, u"https://youtu.be/one"_qs);
        QCOMPARE(b.value->title, u"https://youtu.be/two"_qs);
        // The second import must join the install in progress; a second request would mean that it
        // had started its own.
        QCOMPARE(rig.hub.requestCount(u"/rel/yt-dlp"_qs), 1);
        QVERIFY(rig.tool.isInstalled());
        // A fresh install needs no update, so the log holds just the two downloads.
        QCOMPARE(rig.calls().size(), 2);
    }

    // The real downloader, as the release server would serve it: a Python zip application, here built
    // from the system's copy of its module, run by the system's python3 on a loopback M4A link.
    void realTool_data() {
        QTest::addColumn<bool>("rightSum");
        QTest::newRow("checked release installs and downloads") << true;
        QTest::newRow("wrong sum installs nothing") << false;
    }
    void realTool() {
        QFETCH(bool, rightSum);

        Rig rig;
        QVERIFY(QFile::remove(rig.tool_()));
        const QString zipapp = rig.home.filePath(u"yt-dlp.pyz"_qs);
        QProcess build;
        // The archive consists of the module's folder and a __main__.py that calls its main
        // function. The interpreter argument puts a "#!" line at the front, which lets the archive
        // be started like any other program.
        build.start(u"/usr/bin/python3"_qs, {u"-c"_qs, uR"(import os, shutil, sys, zipapp, yt_dlp
work = sys.argv[1] + '.d'
shutil.copytree(os.path.dirname(yt_dlp.__file__), os.path.join(work, 'yt_dlp'),
                ignore=shutil.ignore_patterns('__pycache__'))
with open(os.path.join(work, '__main__.py'), 'w') as main:
    main.write('import yt_dlp\nyt_dlp.main()\n')
zipapp.create_archive(work, sys.argv[1], interpreter='/usr/bin/python3', compressed=True)
)"_qs,
                                             zipapp});
        QVERIFY(build.waitForFinished(120000));
        QVERIFY2(build.exitCode() == 0, build.readAllStandardError().constData());
        const QByteArray asset = readFile(zipapp);

        const QString m4a = rig.home.filePath(u"talk.m4a"_qs);
        QProcess encode;
        // One second of a sine tone in AAC is enough for a valid M4A file, so no recording has to
        // be kept with the tests.
        encode.start(u"ffmpeg"_qs,
                     {u"-nostdin"_qs, u"-loglevel"_qs, u"error"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                      u"sine=frequency=440:duration=1"_qs, u"-c:a"_qs, u"aac"_qs, m4a});
        QVERIFY(encode.waitForFinished(60000) && encode.exitCode() == 0);
        const QByteArray audio = readFile(m4a);

        rig.hub.setFile(u"/rel/yt-dlp"_qs, asset);
        // The wrong sum is a well-formed digest of other bytes, so the refusal comes from the
        // comparison and not from the format.
        rig.hub.setFile(u"/rel/SHA2-256SUMS"_qs, (rightSum ? sha256(asset) : sha256("other")) + "  yt-dlp\n");
        auto media = FakeHub::Response::answer(200, audio);
        // The content type presents the link as audio, the way a server would offer an M4A file.
        media.contentType = "audio/mp4";
        rig.hub.setResponse(u"/media/talk.m4a"_qs, media);

        QList<double> reports;
        const auto result = await(rig.tool.download(rig.hub.baseUrl().resolved(QUrl(u"/media/talk.m4a"_qs)),
                                                    rig.folder, [&](double f) { reports.append(f); }));

        if (!rightSum) {
            QCOMPARE(result.error, u"Download failed: couldn't get the YouTube downloader"_qs);
            // Nothing may be left in either folder: the install is refused before the tool is put
            // in place, so no download can run.
            QVERIFY(!rig.tool.isInstalled());
            QCOMPARE(listed(rig.bin), QStringList());
            QCOMPARE(listed(rig.folder), QStringList());
            return;
        }
        QCOMPARE(result.error, QString());
        QCOMPARE(result.value->fileName, u"source.m4a"_qs);
        // The title comes from the name in the link, talk.m4a. Such a link has no channel, so the
        // source falls back to "YouTube".
        QCOMPARE(result.value->title, u"talk"_qs);
        QCOMPARE(result.value->source, u"YouTube"_qs);
        // The audio is stored byte for byte as served, without being converted.
        QCOMPARE(readFile(rig.folder + u"/source.m4a"_qs), audio);
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last(), 1.0);
        // The installed tool is the served archive unchanged, even after it has run.
        QCOMPARE(readFile(rig.tool_()), asset);
    }
};

// This main creates a QCoreApplication without any GUI, which provides the event loop that the
// waits above depend on.
QTEST_GUILESS_MAIN(TestYTDLP)
#include "tst_ytdlp.moc"
