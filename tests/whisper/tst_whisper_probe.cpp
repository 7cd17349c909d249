/*
 * Runs the whisper-probe program as a child process and checks its output and exit code. Each test
 * builds an argument list and passes it to one helper, which waits for the process and collects
 * both output streams. The results are then compared with reference tensors from the fixture or
 * with expected message texts. Qt Test calls a function with the suffix _data first to fill the
 * rows for the test of the same name. The tests share no state, so their order does not matter.
 */
#include "whisper/whisper_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <numeric>

namespace {

// The two streams are kept apart so that a test can search the error text and still require that
// standard output is empty.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

// Blocks for up to 60 seconds while the child runs. The child inherits this process's environment
// unless the caller passes its own, as the BLAS test does.
Run probe(const QStringList& arguments,
          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(WHISPER_PROBE), arguments);
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace

class TestWhisperProbe : public QObject {
    Q_OBJECT
private slots:
    void printsShapesSumsAndTopLogits() {
        // All reference tokens go to the probe as one list, so its logits belong to the position
        // after the last token, which is the last row of the reference.
        const auto tokens = fixture::referenceTokens();
        QStringList ids;
        for (int t : tokens)
            ids << QString::number(t);
        const Run run = probe({fixture::path("tiny-f32"), fixture::path("tiny-f32"),
                               fixture::path("signal.wav"), "--tokens", ids.join(','), "--threads", "2"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(run.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);

        const auto mel = fixture::reference("mel80");
        // The start value 0.0 makes the sum run in double. A float sum over 80 x 3000 = 240000
        // values would pick up rounding errors that count against the tolerance below.
        const double melSum = std::accumulate(mel.data.begin(), mel.data.end(), 0.0);
        QCOMPARE(o["mel"]["shape"].toArray(), (QJsonArray{80, 3000}));
        // The tolerance is relative: a reference sum of -50000 would allow a difference of 5.
        QVERIFY(std::abs(o["mel"]["sum"].toDouble() - melSum) < 1e-4 * std::abs(melSum));

        const auto encoder = fixture::reference("encoder");
        QCOMPARE(o["encoder"]["shape"].toArray(), (QJsonArray{1500, 64}));
        const QJsonArray first = o["encoder"]["first"].toArray();
        QCOMPARE(first.size(), 8);
        std::vector<float> firstValues;
        for (const auto& v : first)
            firstValues.push_back(float(v.toDouble()));
        // The encoder output is 64 wide, so the first eight values all lie in the first row. The
        // error is measured against the largest of these eight, not of the whole tensor.
        QVERIFY(fixture::relativeError(firstValues, std::span(encoder.data).first(8)) < 1e-3);

        // The ten largest logits after the whole sequence, largest first, as the reference ranks them.
        const auto logits = fixture::reference("logits");
        const auto vocab = std::size_t(logits.shape[1]);
        // The reference has one row of vocab values per token. With 5 tokens and a vocabulary of
        // 300, the last row starts at 4 * 300 = 1200.
        const std::span<const float> last =
            std::span(logits.data).subspan((tokens.size() - 1) * vocab, vocab);
        std::vector<int> order(vocab);
        std::iota(order.begin(), order.end(), 0);
        // Sorting indices instead of values leaves the token ids in order, ready to compare with
        // the printed ones.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return last[a] > last[b]; });
        const QJsonArray top = o["logits"].toArray();
        QCOMPARE(top.size(), 10);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(top[i]["token"].toInt(), order[std::size_t(i)]);
            QVERIFY(std::abs(top[i]["value"].toDouble() - last[order[std::size_t(i)]]) < 1e-3);
        }
    }

    void withoutTokensPrintsNoLogits() {
        const Run run =
            probe({fixture::path("tiny-bf16"), fixture::path("tiny-bf16"), fixture::path("signal.wav")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(run.out).object();
        QVERIFY(o.contains("encoder"));
        // The key must be absent altogether; an empty array would fail here too.
        QVERIFY(!o.contains("logits"));
    }

    // The core a program runs is the one the user set, even one older than this processor's; a name the BLAS
    // does not know is reported as such, and without a setting the BLAS's own choice is named.
    void blasCoreNamesTheCoreAndWhereItCameFrom_data() {
        QTest::addColumn<QString>("setting"); // empty: OPENBLAS_CORETYPE removed
        QTest::addColumn<QString>("core");    // empty: whichever the BLAS picks for this processor
        QTest::addColumn<QString>("origin");
        QTest::newRow("unset") << QString() << QString() << ", chosen for this processor";
        QTest::newRow("set to Haswell") << "Haswell" << "Haswell"
                                        << ", set by OPENBLAS_CORETYPE in the environment";
        QTest::newRow("set lower, to Prescott") << "Prescott" << "Prescott"
                                                << ", set by OPENBLAS_CORETYPE in the environment";
        // The setting and the expected name differ in case: the BLAS is expected to accept the
        // lower-case name and report its own spelling.
        QTest::newRow("set in lower case") << "sandybridge" << "Sandybridge"
                                           << ", set by OPENBLAS_CORETYPE in the environment";
        // The core stays empty because the fallback depends on the processor running the test.
        QTest::newRow("set to a name the BLAS does not know")
            << "Pentium9000" << QString()
            << ", chosen for this processor: OPENBLAS_CORETYPE=Pentium9000 was not recognised";
    }
    void blasCoreNamesTheCoreAndWhereItCameFrom() {
        QFETCH(QString, setting);
        QFETCH(QString, core);
        QFETCH(QString, origin);
        auto environment = QProcessEnvironment::systemEnvironment();
        // A value inherited from the caller's shell would otherwise decide the result of the
        // "unset" row.
        environment.remove("OPENBLAS_CORETYPE");
        if (!setting.isEmpty())
            environment.insert("OPENBLAS_CORETYPE", setting);
        const Run run = probe({"--blas-core"}, environment);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QStringList lines = QString::fromUtf8(run.out).trimmed().split('\n');
        // trimmed() drops the final newline, which would otherwise add a fifth, empty element.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith("processor: "), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith("half-precision kernels: "), qPrintable(lines[1]));
        static const QRegularExpression pages("^large pages: (\\d+) of 8 MiB granted \\(transparent huge pages: "
                                              "(always|madvise|never|unknown)\\)$");
        const auto granted = pages.match(lines[2]);
        QVERIFY2(granted.hasMatch(), qPrintable(lines[2]));
        // How many pages are granted depends on the system, so any number from 0 to 8 passes.
        QVERIFY(granted.captured(1).toInt() <= 8);
        const QString last = lines.last();
        QVERIFY2(last.startsWith("blas: OpenBLAS "), qPrintable(last));
        // The origin has to close the line. In the "unset" row this also rules out a "was not
        // recognised" remark after it.
        QVERIFY2(last.endsWith(origin), qPrintable(last));
        // "blas: BUILD; core NAME, ORIGIN": the build's description names the same core.
        static const QRegularExpression shape("^blas: (.+); core (\\w+), ");
        const auto match = shape.match(last);
        QVERIFY2(match.hasMatch(), qPrintable(last));
        if (!core.isEmpty())
            QCOMPARE(match.captured(2), core);
        // Runs for every row, so the name is checked against the build's description even where no
        // core is expected in advance.
        QVERIFY2(match.captured(1).split(' ').contains(match.captured(2)), qPrintable(last));
    }

    // Exit code 2 marks a command line that is refused before any file is read, and 1 an error met
    // while doing the work.
    void failures_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString model = fixture::path("tiny-f32"), wav = fixture::path("signal.wav");
        QTest::newRow("too few arguments") << QStringList{model, model} << 2 << "usage: whisper-probe";
        QTest::newRow("--blas-core with a model")
            << QStringList{"--blas-core", model, model, wav} << 2 << "usage: whisper-probe";
        QTest::newRow("unknown option")
            << QStringList{model, model, wav, "--beam"} << 2 << "usage: whisper-probe";
        QTest::newRow("no model") << QStringList{"/nonexistent", model, wav} << 1 << "config.json is missing";
        // The model's config.json is a readable file without a RIFF header. Model and tokenizer
        // load properly first, so the error has to come from the WAV reader.
        QTest::newRow("not a WAV file")
            << QStringList{model, model, model + "/config.json"} << 1 << "is not a WAV file";
        QTest::newRow("token list with text") << QStringList{model, model, wav, "--tokens", "273,x"} << 1
                                              << "--tokens takes comma-separated token ids";
        // 9999 parses as a number and fails only against the tokenizer's size, after the model and
        // the tokenizer have been loaded.
        QTest::newRow("token outside the tokenizer") << QStringList{model, model, wav, "--tokens", "273,9999"}
                                                     << 1 << "token 9999 is not in the tokenizer";
    }
    void failures() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Run run = probe(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // A substring is enough, since the probe puts its own name, and for some errors the file's
        // path, before the message.
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
        // Holds because the probe prints its JSON in one piece after all work has succeeded.
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWhisperProbe)
#include "tst_whisper_probe.moc"
