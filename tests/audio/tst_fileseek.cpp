// Sample-exact seeking in audio files: after a seek, reading gives the very frames a reading from the start
// gives at that position, in lossless and in lossy formats, without decoding the file's prefix.

#include "audio/AudioTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace talvo;
using namespace talvo::test;

class TestFileSeek : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Six seconds of stereo whose every frame differs: a chirp on the left, a tone on the right.
    QString make(const QString& name, const QStringList& codec) {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path) &&
            !ffmpegMake(path, QStringList{"-f", "lavfi", "-i",
                                          "aevalsrc=0.5*sin(2*PI*(200+300*t)*t)|0.3*sin(2*PI*450*t):s=44100:d=6"} +
                                  codec))
            return {};
        return path;
    }

private slots:
    void matchesReadingFromTheStart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<float>("tolerance");
        QTest::newRow("wav") << "a.wav" << QStringList{"-c:a", "pcm_s16le"} << 0.0f;
        QTest::newRow("flac") << "a.flac" << QStringList{"-c:a", "flac"} << 0.0f;
        QTest::newRow("m4a") << "plain.m4a" << QStringList{"-c:a", "aac", "-b:a", "128k", "-aac_pns", "0"} << 0.0f;
        // With noise substitution the decoder draws noise from a generator whose state depends on what it
        // decoded before: noise-filled bands differ slightly, the position does not.
        QTest::newRow("m4a with noise substitution") << "a.m4a" << QStringList{"-c:a", "aac", "-b:a", "128k"} << 2e-3f;
        QTest::newRow("mp3") << "a.mp3" << QStringList{"-c:a", "libmp3lame", "-b:a", "128k"} << 0.0f;
        QTest::newRow("opus") << "a.ogg" << QStringList{"-c:a", "libopus", "-b:a", "96k"} << 0.0f;
    }
    void matchesReadingFromTheStart() {
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        QFETCH(float, tolerance);
        const QString path = make(name, codec);
        QVERIFY(!path.isEmpty());
        const AudioBlock all = decodeAll(path);
        const auto length = std::int64_t(all.frameLength());
        QVERIFY(length > 44100 * 5);

        AudioFileReader reader(path);
        // Forwards, backwards, at the very start, inside the first block and just before the end.
        for (const std::int64_t at : {std::int64_t(2 * 44100 + 17), std::int64_t(1), std::int64_t(0),
                                      std::int64_t(4 * 44100 + 1023), std::int64_t(1024), length - 100,
                                      std::int64_t(3 * 44100)}) {
            QVERIFY2(reader.seek(at), qPrintable(QString::number(at)));
            const auto block = reader.read(4000);
            QVERIFY(block);
            const auto expected = std::size_t(std::min<std::int64_t>(4000, length - at));
            QCOMPARE(block->frameLength(), expected);
            for (std::size_t c = 0; c < 2; ++c) {
                float worst = 0;
                for (std::size_t i = 0; i < expected; ++i)
                    worst = std::max(worst, std::abs(block->channels[c][i] - all.channels[c][std::size_t(at) + i]));
                QVERIFY2(worst <= tolerance,
                         qPrintable(QStringLiteral("at %1, channel %2: off by %3").arg(at).arg(c).arg(worst)));
            }
        }
    }

    void nothingOutsideTheAudio_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        QTest::newRow("wav") << "a.wav" << QStringList{"-c:a", "pcm_s16le"};
        QTest::newRow("m4a") << "a.m4a" << QStringList{"-c:a", "aac", "-b:a", "128k"};
    }
    void nothingOutsideTheAudio() {
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        const QString path = make(name, codec);
        QVERIFY(!path.isEmpty());
        const auto length = std::int64_t(decodeAll(path).frameLength());
        AudioFileReader reader(path);
        QVERIFY(!reader.seek(-1));
        QVERIFY(!reader.seek(length));
        QVERIFY(!reader.read(100));
        QVERIFY(!reader.seek(length + 44100 * 60));
        // The reader is usable again after a failed seek.
        QVERIFY(reader.seek(length - 1));
        const auto last = reader.read(100);
        QVERIFY(last);
        QCOMPARE(last->frameLength(), std::size_t(1));
        QVERIFY(!reader.read(100));
    }
};

QTEST_GUILESS_MAIN(TestFileSeek)
#include "tst_fileseek.moc"
