// Reading spans of audio files as 16 kHz mono: where a span starts and how long it is, the end of the file,
// conversion from other rates and channel counts, and files that cannot be read.

#include "recordings/SegmentReader.h"

#include "audio/AudioTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace talvo;
using namespace talvo::test;

class TestSegmentReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_plain;     // 16 kHz mono float: read without conversion, sample for sample
    QString m_converted; // 44.1 kHz stereo AAC
    std::vector<float> m_all;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_plain = m_dir.filePath(QStringLiteral("plain.wav"));
        QVERIFY(ffmpegMake(m_plain, {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(100+200*t)*t):s=16000:d=3",
                                     "-c:a", "pcm_f32le"}));
        m_all = decodeAll(m_plain).channels.at(0);
        QCOMPARE(m_all.size(), std::size_t(48000));
        m_converted = m_dir.filePath(QStringLiteral("converted.m4a"));
        QVERIFY(ffmpegMake(m_converted, {"-f", "lavfi", "-i", "aevalsrc=0.4*sin(2*PI*440*t):s=44100:d=3", "-ac",
                                         "2", "-c:a", "aac", "-b:a", "128k"}));
    }

    void spans_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count"); // -1: nothing
        QTest::newRow("a second in") << 1.0 << 0.5 << 16000 << 8000;
        QTest::newRow("from the start") << 0.0 << 0.25 << 0 << 4000;
        QTest::newRow("first frame rounds toward zero") << 1.99999 << 0.1 << 31999 << 1600;
        QTest::newRow("frame count rounds toward zero") << 0.5 << 0.0001999 << 8000 << 3;
        QTest::newRow("under one frame") << 0.5 << 0.00005 << 0 << -1;
        QTest::newRow("zero length") << 0.5 << 0.0 << 0 << -1;
        QTest::newRow("negative length") << 0.5 << -1.0 << 0 << -1;
        QTest::newRow("across the end: what there is") << 2.9 << 1.0 << 46400 << 1600;
        QTest::newRow("the last frame") << 47999.0 / 16000 << 1.0 << 47999 << 1;
        QTest::newRow("at the end") << 3.0 << 0.5 << 0 << -1;
        QTest::newRow("past the end") << 60.0 << 0.5 << 0 << -1;
        QTest::newRow("before the start") << -1.0 << 0.5 << 0 << -1;
    }
    void spans() {
        QFETCH(double, start);
        QFETCH(double, duration);
        QFETCH(int, first);
        QFETCH(int, count);
        auto reader = SegmentReader::open(m_plain);
        QVERIFY(reader);
        // A span far into the file first, so every row also reads after a jump backwards.
        QVERIFY(reader->read(2.5, 0.2));
        const auto samples = reader->read(start, duration);
        if (count < 0) {
            QVERIFY(!samples);
            return;
        }
        QVERIFY(samples);
        QCOMPARE(samples->size(), std::size_t(count));
        QVERIFY(std::equal(samples->begin(), samples->end(), m_all.begin() + first));
    }

    void convertsToSixteenKilohertzMono() {
        auto reader = SegmentReader::open(m_converted);
        QVERIFY(reader);
        QCOMPARE(reader->fileFormat(), (AudioFormat{44100, 2}));
        const auto samples = reader->read(1.0, 0.5);
        QVERIFY(samples);
        // The resampler holds back a few samples of the span's end.
        QVERIFY2(samples->size() > 7900 && samples->size() <= 8000, qPrintable(QString::number(samples->size())));
        // Both channels carry the tone; mono keeps its level.
        QVERIFY2(std::abs(rms(*samples, 100) - 0.4 / std::sqrt(2.0)) < 0.02, qPrintable(QString::number(rms(*samples))));
        // Each span is converted on its own: reading it again, after another, gives the same samples.
        QVERIFY(reader->read(2.0, 0.7));
        QCOMPARE(*reader->read(1.0, 0.5), *samples);
    }

    void unreadableFiles_data() {
        QTest::addColumn<QString>("content"); // empty: no file at all
        QTest::newRow("missing") << QString();
        QTest::newRow("not audio") << QStringLiteral("just some words");
    }
    void unreadableFiles() {
        QFETCH(QString, content);
        const QString path = m_dir.filePath(QStringLiteral("broken.m4a"));
        QFile::remove(path);
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8());
        }
        QVERIFY(!SegmentReader::open(path));
    }
};

QTEST_GUILESS_MAIN(TestSegmentReader)
#include "tst_segmentreader.moc"
