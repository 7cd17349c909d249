// Speaker separation end to end: spoken tracks made at test time with espeak-ng in two voices, joined with
// sox and encoded to M4A with ffmpeg (no dither: the same file on every run), and the cases that leave the
// segments as they came.

#include "recordings/SpeakerSeparation.h"

#include "audio/AudioTestSupport.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

using namespace talvo;
using namespace talvo::test;

namespace {

const QStringList sentences{
    QStringLiteral("Good morning, thank you all for joining the weekly planning call today."),
    QStringLiteral("Thanks for having me, I have a few updates about the release schedule."),
    QStringLiteral("Before we start, could you share the numbers from last quarter with everyone?"),
    QStringLiteral("Certainly, the sales figures grew by about twelve percent over the summer."),
    QStringLiteral("That is great news, what do you think drove most of that growth?"),
    QStringLiteral("Mostly the new customers in the north region and the updated pricing plan."),
    QStringLiteral("Let us make sure the marketing team hears about this before Friday."),
    QStringLiteral("I will send them a short summary this afternoon along with the charts."),
};

const QStringList firstVoice{"-v", "en-us"};
const QStringList secondVoice{"-v", "en-us+f4", "-p", "80"};

QList<TranscriptSegment> relabelled(QList<TranscriptSegment> segments, const std::optional<QString>& speaker) {
    for (TranscriptSegment& s : segments)
        s.speaker = speaker;
    return segments;
}

QList<TranscriptSegment> diarize(const QList<TranscriptSegment>& segments, const QString& path,
                                 const std::optional<QString>& speaker) {
    return QCoro::waitFor(SpeakerSeparation::diarize(segments, path, speaker));
}

// Runs a separation that sets `done` when it ends, so a test can wait for it with a time limit.
QCoro::Task<> diarizeInto(QList<TranscriptSegment> segments, QString path, QList<TranscriptSegment>* result,
                          bool* done) {
    *result = co_await SpeakerSeparation::diarize(std::move(segments), std::move(path), QStringLiteral("Them"));
    *done = true;
}

} // namespace

class TestSpeakerSeparation : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    struct Track {
        QString path;
        QList<TranscriptSegment> segments; // one per sentence, speaker "Them"
    };
    Track m_twoVoices;
    Track m_oneVoice;

    // Speaks every sentence (in the second voice where `alternate` says so, every other one), pads each with
    // 0.3 s of silence, joins them and encodes the whole as 44.1 kHz stereo M4A. `onlyVoice`, when given,
    // speaks them all; `perSegment` sentences make one segment.
    Track makeTrack(const QString& name, bool alternate, const QStringList& onlyVoice = {}, int perSegment = 1) {
        Track track;
        QStringList pieces;
        double offset = 0;
        double segmentStart = 0;
        for (int i = 0; i < sentences.size(); ++i) {
            const QString raw = m_dir.filePath(QStringLiteral("%1-%2-raw.wav").arg(name).arg(i));
            const QString piece = m_dir.filePath(QStringLiteral("%1-%2.wav").arg(name).arg(i));
            bool ok = false;
            const QStringList voice = !onlyVoice.isEmpty() ? onlyVoice : alternate && i % 2 == 1 ? secondVoice : firstVoice;
            run(QStringLiteral("espeak-ng"), voice + QStringList{"-w", raw, sentences[i]}, &ok);
            if (!ok)
                return {};
            run(QStringLiteral("sox"), {"-D", raw, "-r", "16000", "-c", "1", "-b", "16", piece, "pad", "0.3", "0.3"},
                &ok);
            if (!ok)
                return {};
            const double length = run(QStringLiteral("soxi"), {"-s", piece}, &ok).trimmed().toDouble() / 16000;
            if (!ok || length <= 0.6)
                return {};
            if (i % perSegment == 0)
                segmentStart = offset + 0.3;
            if (i % perSegment == perSegment - 1)
                track.segments.append(TranscriptSegment{QUuid::createUuid(), segmentStart, offset + length - 0.3,
                                                        QStringLiteral("Them"), sentences[i]});
            offset += length;
            pieces.append(piece);
        }
        const QString joined = m_dir.filePath(name + QStringLiteral(".wav"));
        bool ok = false;
        run(QStringLiteral("sox"), QStringList{"-D"} + pieces + QStringList{joined}, &ok);
        track.path = m_dir.filePath(name + QStringLiteral(".m4a"));
        if (!ok || !ffmpegMake(track.path, {"-i", joined, "-ar", "44100", "-ac", "2", "-c:a", "aac", "-b:a", "96k"}))
            return {};
        return track;
    }

    // One voice saying the same sentence five times, every 3 s to the sample, in a lossless file: the
    // segments sound exactly alike.
    Track makeRepeatedTrack() {
        const QString raw = m_dir.filePath(QStringLiteral("same-raw.wav"));
        const QString piece = m_dir.filePath(QStringLiteral("same.wav"));
        Track track;
        track.path = m_dir.filePath(QStringLiteral("same-five.wav"));
        bool ok = false;
        run(QStringLiteral("espeak-ng"), firstVoice + QStringList{"-w", raw, sentences[0]}, &ok);
        if (ok)
            run(QStringLiteral("sox"), {"-D", raw, "-r", "16000", "-c", "1", "-b", "16", piece, "pad", "0.25", "3",
                                        "trim", "0", "48000s"}, &ok);
        if (ok)
            run(QStringLiteral("sox"), {"-D", piece, piece, piece, piece, piece, track.path}, &ok);
        if (!ok)
            return {};
        for (int i = 0; i < 5; ++i)
            track.segments.append(TranscriptSegment{QUuid::createUuid(), 3.0 * i + 0.25, 3.0 * i + 2.75,
                                                    QStringLiteral("Them"), sentences[0]});
        return track;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_twoVoices = makeTrack(QStringLiteral("two"), true);
        m_oneVoice = makeRepeatedTrack();
        QCOMPARE(m_oneVoice.segments.size(), 5);
        QCOMPARE(m_twoVoices.segments.size(), 8);

    }

    void twoVoicesAlternate_data() {
        QTest::addColumn<std::optional<QString>>("label");
        QTest::newRow("system track") << std::optional<QString>(QStringLiteral("Them"));
        QTest::newRow("voice note") << std::optional<QString>();
    }
    void twoVoicesAlternate() {
        QFETCH(std::optional<QString>, label);
        const auto input = relabelled(m_twoVoices.segments, label);
        const auto result = diarize(input, m_twoVoices.path, label);
        QCOMPARE(result.size(), input.size());
        for (int i = 0; i < result.size(); ++i) {
            QCOMPARE(result[i].speaker, std::optional<QString>(i % 2 == 0 ? "Speaker 1" : "Speaker 2"));
            // Nothing else changes.
            TranscriptSegment unchanged = result[i];
            unchanged.speaker = input[i].speaker;
            QCOMPARE(unchanged, input[i]);
        }
    }

    // A segment too short to measure takes its nearest measured neighbour's label.
    void shortSegmentsFollowTheirNeighbours() {
        auto segments = m_twoVoices.segments;
        // Segment 3 (second voice) cut to 0.59 s is not measured: it sits between a first-voice
        // segment one position before and a second-voice segment one after, so it takes the earlier one.
        segments[3].end = segments[3].start + 0.59;
        auto result = diarize(segments, m_twoVoices.path, QStringLiteral("Them"));
        QCOMPARE(result[3].speaker, std::optional<QString>("Speaker 1"));
        // At 0.6 s it is measured, and heard as the second voice. (The end is the first time whose
        // difference from the start reaches 0.6 in double precision.)
        segments[3].end = segments[3].start + 0.6;
        while (segments[3].end - segments[3].start < 0.6)
            segments[3].end = std::nextafter(segments[3].end, 1e9);
        result = diarize(segments, m_twoVoices.path, QStringLiteral("Them"));
        QCOMPARE(result[3].speaker, std::optional<QString>("Speaker 2"));
    }

    void oneVoiceKeepsTheTrackLabel_data() {
        QTest::addColumn<std::optional<QString>>("label");
        QTest::newRow("system track keeps Them") << std::optional<QString>(QStringLiteral("Them"));
        QTest::newRow("voice note stays without") << std::optional<QString>();
    }
    void oneVoiceKeepsTheTrackLabel() {
        QFETCH(std::optional<QString>, label);
        const auto input = relabelled(m_oneVoice.segments, QStringLiteral("whatever came in"));
        QCOMPARE(diarize(input, m_oneVoice.path, label), relabelled(input, label));
    }

    // One voice reading on, as a voice note or an imported talk is: content changes from segment to segment,
    // the voice does not, and no second speaker is made up.
    void oneVoiceReadingKeepsTheTrackLabel_data() {
        QTest::addColumn<QStringList>("voice");
        QTest::addColumn<int>("perSegment");
        QTest::newRow("first voice, a sentence a segment") << firstVoice << 1;
        QTest::newRow("first voice, two sentences a segment") << firstVoice << 2;
        QTest::newRow("second voice, a sentence a segment") << secondVoice << 1;
        QTest::newRow("second voice, two sentences a segment") << secondVoice << 2;
        QTest::newRow("a third voice, a sentence a segment") << QStringList{"-v", "en-gb"} << 1;
        QTest::newRow("a fourth voice, two sentences a segment") << QStringList{"-v", "en-us+m3"} << 2;
    }
    void oneVoiceReadingKeepsTheTrackLabel() {
        QFETCH(QStringList, voice);
        QFETCH(int, perSegment);
        const Track track = makeTrack(QStringLiteral("reading-%1").arg(QTest::currentDataTag()).replace(u' ', u'-').remove(u','),
                                      false, voice, perSegment);
        QCOMPARE(track.segments.size(), sentences.size() / perSegment);
        for (const std::optional<QString>& label : {std::optional<QString>(QStringLiteral("Them")), std::optional<QString>()})
            QCOMPARE(diarize(relabelled(track.segments, label), track.path, label), relabelled(track.segments, label));
    }

    void unchanged_data() {
        QTest::addColumn<int>("segments");
        QTest::addColumn<int>("measurable");
        QTest::addColumn<bool>("missingFile");
        QTest::newRow("three segments, missing file") << 3 << 3 << true;
        QTest::newRow("three segments") << 3 << 3 << false;
        QTest::newRow("eight segments, missing file") << 8 << 8 << true;
        QTest::newRow("only three measurable") << 8 << 3 << false;
    }
    void unchanged() {
        QFETCH(int, segments);
        QFETCH(int, measurable);
        QFETCH(bool, missingFile);
        auto input = m_twoVoices.segments.mid(0, segments);
        for (int i = measurable; i < segments; ++i)
            input[i].end = input[i].start + 0.5;
        const QString path = missingFile ? m_dir.filePath(QStringLiteral("gone.m4a")) : m_twoVoices.path;
        QCOMPARE(diarize(input, path, QStringLiteral("Them")), input);
    }

    // With fewer than four segments the file is not even opened: a pipe that nobody writes to would block
    // an attempt to open it.
    void fewSegmentsNeverOpenTheFile() {
        const QString fifo = m_dir.filePath(QStringLiteral("pipe.m4a"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const auto input = m_twoVoices.segments.mid(0, 3);
        bool done = false;
        QList<TranscriptSegment> result;
        QCoro::Task<> task = diarizeInto(input, fifo, &result, &done);
        const bool ended = QTest::qWaitFor([&] { return done; }, 10000);
        if (!ended) {
            // Release the opener so the test ends, then fail.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            QVERIFY(QTest::qWaitFor([&] { return done; }, 10000));
        }
        QVERIFY2(ended, "the file was opened");
        QCOMPARE(result, input);
    }

    void measuredSpans_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("length"); // -1: not measured
        QTest::newRow("0.59 s is not measured") << 2.0 << 2.59 << -1.0;
        QTest::newRow("0.6 s is") << 2.0 << 2.6 << 0.6;
        QTest::newRow("ten seconds whole") << 5.0 << 15.0 << 10.0;
        QTest::newRow("longer ones are cut at ten") << 5.0 << 25.5 << 10.0;
        QTest::newRow("ending before it starts") << 5.0 << 4.0 << -1.0;
    }
    void measuredSpans() {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, length);
        const auto span = SpeakerSeparation::measuredSpan(TranscriptSegment{QUuid::createUuid(), start, end, {}, {}});
        if (length < 0) {
            QVERIFY(!span);
            return;
        }
        QVERIFY(span);
        QCOMPARE(span->start, start);
        QCOMPARE(span->length, length);
    }
};

QTEST_GUILESS_MAIN(TestSpeakerSeparation)
#include "tst_speakerseparation.moc"
