/*
 * Checks the two places captured audio goes: BufferRouter, which holds blocks until an engine is
 * connected, and DictationClip, which encodes them into a file. The router tests push blocks whose
 * samples hold their own number, so the order in which a scripted engine receives them can be read
 * back. The clip tests write tones, end the clip with close(), in some cases after
 * finishInBackground(), and then probe or decode the file. A scripted encoder takes the place of
 * the normal one where refused blocks or an unfinished file are needed.
 */
#include "audio/AudioTestSupport.h"
#include "dictation/BufferRouter.h"
#include "dictation/DictationClip.h"
#include "fakes/ScriptedEncoder.h"
#include "fakes/ScriptedLiveTranscriber.h"
#include "model/Records.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace talvo;
using namespace talvo::test;

namespace {

// Block n of a stream: every sample of every channel says n.
AudioBlock numbered(int n, AudioFormat format = {48000, 1}, std::size_t frames = 64) {
    // The number is stored as a float sample, which is exact for the small counts used here, so
    // converting it back to int gives the same number.
    AudioBlock block(format, frames);
    for (auto& channel : block.channels)
        std::fill(channel.begin(), channel.end(), float(n));
    return block;
}

// Looks only at the first sample of the first channel, which is enough because numbered() fills a
// whole block with one value.
QList<int> numbers(const ScriptedLiveTranscriber& engine) {
    QList<int> out;
    for (const AudioBlock& block : engine.blocks())
        out << int(block.channels.front().front());
    return out;
}

} // namespace

class TestRouterAndClip : public QObject {
    Q_OBJECT

private slots:
    void routerKeepsBlocksUntilConnectThenPassesThem() {
        BufferRouter router;
        auto engine = std::make_shared<ScriptedLiveTranscriber>();
        for (int n = 1; n <= 3; ++n)
            router.push(numbered(n));
        QCOMPARE(router.pendingCount(), 3u);
        QVERIFY(!router.sink());

        // connect() hands over the three kept blocks before it returns, so block 4 can only come
        // after them.
        router.connect(engine);
        QCOMPARE(router.pendingCount(), 0u);
        QCOMPARE(router.sink(), std::shared_ptr<LiveTranscriber>(engine));
        router.push(numbered(4));
        QCOMPARE(numbers(*engine), QList<int>({1, 2, 3, 4}));

        // Drops the sink and any kept blocks, returning the router to its starting state; the
        // second clear() below checks this for block 5.
        router.clear();
        QVERIFY(!router.sink());
        router.push(numbered(5)); // kept for the next recogniser, not handed to the old one
        QCOMPARE(numbers(*engine), QList<int>({1, 2, 3, 4}));
        QCOMPARE(router.pendingCount(), 1u);
        router.clear();
        QCOMPARE(router.pendingCount(), 0u);
    }

    // When the store is full, new blocks are dropped and the old ones stay: of 1000 pushed, 1 to
    // 800 are kept and 801 to 1000 are lost.
    void routerCapKeepsTheFirst800() {
        BufferRouter router;
        for (int n = 1; n <= 1000; ++n)
            router.push(numbered(n));
        QCOMPARE(router.pendingCount(), BufferRouter::maxPending);
        auto engine = std::make_shared<ScriptedLiveTranscriber>();
        router.connect(engine);
        const QList<int> got = numbers(*engine);
        QCOMPARE(got.size(), 800);
        QCOMPARE(got.first(), 1);
        QCOMPARE(got.last(), 800);
    }

    // The capture thread keeps pushing while the main thread connects: nothing is lost, doubled or
    // overtakes the kept blocks.
    void connectDuringCaptureKeepsCaptureOrder() {
        // Where connect() falls among the pushes differs from run to run, so the race is repeated
        // with a new router each time.
        for (int round = 0; round < 20; ++round) {
            BufferRouter router;
            auto engine = std::make_shared<ScriptedLiveTranscriber>();
            std::atomic<bool> go{false};
            std::thread capture([&] {
                // 600 stays below the cap of 800, so no block may be missing even if connect()
                // comes after the last push.
                for (int n = 1; n <= 600; ++n) {
                    router.push(numbered(n, {48000, 1}, 16));
                    // At least 100 blocks are kept before the main thread connects, so there is
                    // always a backlog that later pushes could overtake.
                    if (n == 100)
                        go = true;
                }
            });
            while (!go)
                std::this_thread::yield();
            router.connect(engine);
            // After the join no push is still running, so the engine's list is complete when it is
            // read.
            capture.join();
            QList<int> expected;
            for (int n = 1; n <= 600; ++n)
                expected << n;
            QCOMPARE(numbers(*engine), expected);
        }
    }

    // Creating or closing a clip makes no file; the file appears only once a block is written.
    void clipIsNamedAfterTheSessionAndMadeByTheFirstBlock() {
        QTemporaryDir dir;
        const QUuid id = QUuid::createUuid();
        DictationClip clip(id, dir.path());
        QCOMPARE(clip.fileName(), id.toString(QUuid::WithoutBraces).toUpper() + ".m4a");
        QCOMPARE(clip.path(), QDir(dir.path()).filePath(clip.fileName()));
        QVERIFY(!QFile::exists(clip.path()));
        clip.close();
        QVERIFY(!QFile::exists(clip.path())); // no block, no file
        QVERIFY(!clip.hasAudio());
    }

    void clipChannels_data() {
        QTest::addColumn<int>("inputChannels");
        QTest::addColumn<int>("fileChannels");
        QTest::newRow("mono stays mono") << 1 << 1;
        QTest::newRow("stereo stays stereo") << 2 << 2;
        QTest::newRow("four channels keep the first two, not silence") << 4 << 2;
    }
    void clipChannels() {
        QFETCH(int, inputChannels);
        QFETCH(int, fileChannels);
        QTemporaryDir dir;
        DictationClip clip(QUuid::createUuid(), dir.path());
        const AudioFormat format{48000, inputChannels};
        // 30 blocks of 2048 frames are 61440 frames, or 1.28 seconds at 48000.
        for (int i = 0; i < 30; ++i)
            clip.write(tone(format, 2048, 440, 0.5f));
        clip.close();
        QVERIFY(clip.hasAudio());

        const QJsonObject stream = probe(clip.path())["streams"].toArray().first().toObject();
        QCOMPARE(stream["codec_name"].toString(), "aac");
        QCOMPARE(stream["channels"].toInt(), fileChannels);
        // The probe gives the bit rate as text, so it is read as a string before it becomes a
        // number.
        const int bitRate = stream["bit_rate"].toString().toInt();
        QVERIFY2(bitRate > 40000 && bitRate < 80000, qPrintable(QString::number(bitRate)));
        const AudioBlock decoded = decodeAll(clip.path());
        QCOMPARE(decoded.format(), (AudioFormat{48000, fileChannels}));
        QVERIFY(decoded.frameLength() >= 30 * 2048);
        // Each file channel is measured by itself, so one silent channel cannot hide behind a loud
        // one.
        for (int c = 0; c < fileChannels; ++c)
            QVERIFY(rms(decoded.channels[std::size_t(c)]) > 0.2);
    }

    void clipSkipsForeignBlocksAndNothingAfterClose() {
        QTemporaryDir dir;
        DictationClip clip(QUuid::createUuid(), dir.path());
        // The first block sets the clip's format, and later blocks have to match both its rate and
        // its channel count.
        clip.write(tone({48000, 1}, 2048, 440));
        clip.write(tone({44100, 1}, 2048, 440)); // another rate: left out
        clip.write(tone({48000, 2}, 2048, 440)); // other channels: left out
        clip.close();
        clip.write(tone({48000, 1}, 2048, 440)); // closed: nothing
        const AudioBlock decoded = decodeAll(clip.path());
        // One block of 2048 frames is expected. AAC codes 1024 samples at a time, so the decoded
        // length may differ a little.
        QVERIFY2(decoded.frameLength() <= 2048 + 2048, qPrintable(QString::number(decoded.frameLength())));
        QVERIFY(decoded.frameLength() >= 2048 - 1024);
    }

    // Every block written before the background finish is in the file, nothing after it.
    void clipFinishedInBackgroundIsCompleteOnClose() {
        QTemporaryDir dir;
        DictationClip clip(QUuid::createUuid(), dir.path());
        for (int i = 0; i < 30; ++i)
            clip.write(tone({48000, 1}, 2048, 440, 0.5f));
        clip.finishInBackground();
        clip.write(tone({48000, 1}, 2048, 440, 0.5f)); // closed: left out
        // Has to wait for the background work, because hasAudio() and the file are read straight
        // after it.
        clip.close();
        QVERIFY(clip.hasAudio());
        const AudioBlock decoded = decodeAll(clip.path());
        // 61440 frames give or take 1024, so 60416 to 62464. A 31st block would make 63488 and
        // fall outside.
        QVERIFY2(decoded.frameLength() >= 30 * 2048 - 1024 && decoded.frameLength() <= 30 * 2048 + 1024,
                 qPrintable(QString::number(decoded.frameLength())));
        clip.discard();
        QVERIFY(!QFile::exists(clip.path()));
    }

    // A clip has audio when the encoder wrote it into a completed file, not when a block was queued.
    void clipHasAudioOnlyWhenWritten_data() {
        // How many blocks the encoder takes before it refuses. Only 5 are written, so 1000 means
        // that none is refused.
        QTest::addColumn<int>("accepted");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<bool>("hasAudio");
        QTest::newRow("every block written, file completed") << 1000 << true << true;
        QTest::newRow("first block written, then the encoder fails") << 1 << false << false;
        QTest::newRow("encoder refuses every block") << 0 << true << false;
        QTest::newRow("blocks written, file cannot be completed") << 1000 << false << false;
    }
    void clipHasAudioOnlyWhenWritten() {
        QFETCH(int, accepted);
        QFETCH(bool, completes);
        QFETCH(bool, hasAudio);
        // Both ways of ending a clip must reach the same answer, so each row runs once with
        // close() alone and once with finishInBackground() before it.
        for (const bool inBackground : {false, true}) {
            QTemporaryDir dir;
            DictationClip clip(QUuid::createUuid(), dir.path(), ScriptedEncoder::opener(accepted, completes));
            for (int i = 0; i < 5; ++i)
                clip.write(tone({48000, 1}, 2048, 440));
            if (inBackground)
                clip.finishInBackground();
            clip.close();
            QCOMPARE(clip.hasAudio(), hasAudio);
        }
    }

    // A failed creation is not final: the first block is lost because the folder is missing, but
    // the next one tries again and gets its file.
    void clipRetriesACreationThatFailed() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("not yet");
        DictationClip clip(QUuid::createUuid(), folder);
        clip.write(tone({48000, 1}, 2048, 440)); // the folder is missing
        QVERIFY(!clip.hasAudio());
        QVERIFY(QDir().mkpath(folder));
        clip.write(tone({48000, 1}, 2048, 440));
        clip.close();
        QVERIFY(clip.hasAudio());
        clip.discard();
        QVERIFY(!QFile::exists(clip.path()));
        clip.discard(); // a missing file is no error
    }
};

QTEST_GUILESS_MAIN(TestRouterAndClip)
#include "tst_routerandclip.moc"
