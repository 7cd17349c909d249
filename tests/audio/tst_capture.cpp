// Microphone and system-audio capture over a sound server the test drives: errors before anything is
// created, the recording file's format, channel fitting, levels, delivery and failures mid-recording.

#include "audio/AudioTestSupport.h"
#include "fakes/FakeSoundServer.h"

#include "audio/AudioError.h"
#include "audio/MicCapture.h"
#include "audio/SystemAudioCapture.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Tests MicCapture and SystemAudioCapture against a FakeSoundServer, which hands over a block only
// when the test calls deliver(), so block counts and file lengths can be computed in advance. A
// test sets up the fake, starts a capture on it, pushes interleaved samples, then stops the
// capture or makes the stream fail. What the capture did is read from the fake's own record of the
// request, from the callbacks, and from the file as probed and decoded afterwards. The tests share
// one temporary folder, so each uses its own file names. The two metatype declarations let data
// rows carry these types.
Q_DECLARE_METATYPE(std::optional<talvo::SoundStreamFormat>)
Q_DECLARE_METATYPE(talvo::AudioBlock)

using namespace talvo;
using namespace talvo::test;

namespace {

// Interleaved frames whose channel c carries a tone of 200 * (c + 1) Hz.
std::vector<float> channelTones(SoundStreamFormat format, int frames, std::size_t start) {
    // The size is converted before multiplying, and the result is empty when the format has no
    // channels.
    std::vector<float> out(std::size_t(frames) * std::size_t(format.channelCount));
    // The start frame is part of the phase, so consecutive blocks join into one unbroken tone:
    // block 1 passes 2048 and its first sample follows the last one of block 0. Restarting at 0
    // for each block would put a click at the joins and spread energy into other frequencies.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < format.channelCount; ++c)
            out[std::size_t(i * format.channelCount + c)] =
                0.4f * float(std::sin(2 * std::numbers::pi * 200 * (c + 1) * double(start + std::size_t(i)) /
                                      format.sampleRate));
    return out;
}

// The strength of a frequency in a signal (one bin of a plain DFT).
double strength(const std::vector<float>& x, double hz, double rate) {
    // The cosine and sine sums together make the result independent of the tone's phase, which
    // matters because a decoded file is shifted against what was delivered.
    double re = 0, im = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        re += x[i] * std::cos(2 * std::numbers::pi * hz * double(i) / rate);
        im += x[i] * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
    }
    // Scaled so that a sine of amplitude A gives about A, here 0.4 for a channel's own tone. That
    // holds when the signal spans whole cycles of the frequency. An empty signal divides by zero
    // and gives NaN, which fails either comparison made with it.
    return 2 * std::hypot(re, im) / double(x.size());
}

} // namespace

// Each slot builds its own fake server and capture, so nothing but the temporary folder carries
// over from one test to the next.
class TestCapture : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void noMicrophone_data() {
        QTest::addColumn<std::optional<SoundStreamFormat>>("input");
        QTest::newRow("no server or no input") << std::optional<SoundStreamFormat>();
        // An input that exists but has an unusable format must end in the same error as no input.
        QTest::newRow("input at 0 Hz") << std::optional<SoundStreamFormat>(SoundStreamFormat{0, 1});
        QTest::newRow("input without channels")
            << std::optional<SoundStreamFormat>(SoundStreamFormat{48000, 0});
    }
    void noMicrophone() {
        QFETCH(std::optional<SoundStreamFormat>, input);
        auto server = std::make_shared<FakeSoundServer>();
        server->source = input;
        MicCapture capture(server);
        const QString file = path("nomic.m4a");
        try {
            capture.start(file);
            // QFAIL returns from the slot, so the checks after the try block run only when the
            // expected error was caught.
            QFAIL("started without a microphone");
        } catch (const AudioError& error) {
            QCOMPARE(error, AudioError::noMicrophone());
        }
        QVERIFY(!QFile::exists(file));
        // The format is judged before a stream is requested: the fake counted no capture at all.
        QCOMPARE(server->captures, 0);
    }

    // The file keeps the input's rate and at most its first two channels.
    void recordingFile_data() {
        QTest::addColumn<int>("inputChannels");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("fileChannels");
        QTest::addColumn<int>("bitRate");
        // The expected bit rate is 64000 for each channel in the file, so four input channels
        // still give 128000.
        QTest::newRow("mono") << 1 << 16000.0 << 1 << 64000;
        QTest::newRow("stereo") << 2 << 48000.0 << 2 << 128000;
        QTest::newRow("four channels keep the first two") << 4 << 44100.0 << 2 << 128000;
    }
    void recordingFile() {
        QFETCH(int, inputChannels);
        QFETCH(double, rate);
        QFETCH(int, fileChannels);
        QFETCH(int, bitRate);
        auto server = std::make_shared<FakeSoundServer>();
        server->source = SoundStreamFormat{rate, inputChannels};
        const QString file = path(QStringLiteral("mic-%1.m4a").arg(inputChannels));
        MicCapture capture(server);
        int delivered = 0;
        capture.onBuffer = [&](const AudioBlock& block) {
            // A failed QCOMPARE returns from the lambda only. The block then goes uncounted, and
            // the comparison of delivered with blocks below fails too.
            QCOMPARE(block.channelCount(), inputChannels);
            ++delivered;
        };
        capture.start(file);
        QCOMPARE(server->framesPerBlock, MicCapture::blockFrames);
        QCOMPARE(server->format, (SoundStreamFormat{rate, inputChannels}));
        // Whole blocks in two seconds: 32000 / 2048 gives 15 at 16 kHz, 96000 / 2048 gives 46 at
        // 48 kHz. Rounding down still leaves more than 1.9 s, enough for the stretch examined
        // below.
        const int blocks = int(2 * rate / 2048);
        for (int i = 0; i < blocks; ++i)
            server->deliver(channelTones(*server->source, 2048, std::size_t(i) * 2048));
        capture.stop();
        QCOMPARE(delivered, blocks);

        const QJsonObject stream = probe(file)["streams"].toArray().at(0).toObject();
        QCOMPARE(stream["channels"].toInt(), fileChannels);
        QCOMPARE(stream["sample_rate"].toString().toDouble(), rate);
        const double measured = stream["bit_rate"].toString().toDouble();
        // The band is wide because an encoder only approximates its target: 38400 to 80000 for
        // mono, 76800 to 160000 for stereo.
        QVERIFY(measured > bitRate * 0.6 && measured < bitRate * 1.25);
        // Channel c holds its own tone: the first two channels were kept, in order.
        const AudioBlock audio = decodeAll(file);
        for (int c = 0; c < fileChannels; ++c) {
            // Takes the stretch from 0.5 s to 1 s, away from the encoder's start and end. Half a
            // second holds 100 cycles of 200 Hz and 200 of 400 Hz, both whole, so neither tone
            // leaks into the measurement of the other.
            const std::vector<float> middle(audio.channels[std::size_t(c)].begin() + qsizetype(rate / 2),
                                            audio.channels[std::size_t(c)].begin() + qsizetype(rate));
            QVERIFY2(strength(middle, 200 * (c + 1), rate) > 0.3, qPrintable(QString::number(c)));
            // 200 * (2 - c) is the other channel's tone: 400 Hz for channel 0, 200 Hz for channel
            // 1. Swapped or mixed channels fail here.
            QVERIFY(strength(middle, 200 * (2 - c), rate) < 0.05);
        }
    }

    void level_data() {
        QTest::addColumn<AudioBlock>("block");
        QTest::addColumn<float>("expected");
        AudioBlock square({48000, 1}, 2048);
        // The sign flips every 24 samples, a 1 kHz square wave with an RMS of exactly 1.
        for (std::size_t i = 0; i < 2048; ++i)
            square.channels[0][i] = (i / 24) % 2 ? 1.0f : -1.0f;
        AudioBlock half({48000, 1}, 2048);
        std::fill(half.channels[0].begin(), half.channels[0].end(), 0.5f);
        AudioBlock secondLoud({48000, 2}, 2048);
        std::fill(secondLoud.channels[1].begin(), secondLoud.channels[1].end(), 1.0f);
        AudioBlock nan({48000, 1}, 16);
        std::fill(nan.channels[0].begin(), nan.channels[0].end(), std::numeric_limits<float>::quiet_NaN());
        QTest::newRow("digital silence") << AudioBlock({48000, 1}, 2048) << 0.0f;
        // The rows fit a scale of (dBFS + 55) / 50, held between 0 and 1. An RMS of 0.5 is -6.02
        // dBFS, and 48.98 / 50 is 0.9796, within the tolerance. Full scale would come to 1.1 and
        // is cut to 1.
        QTest::newRow("rms 0.5 is about -6 dBFS") << half << 0.9798f;
        QTest::newRow("full-scale square wave is 1, never more") << square << 1.0f;
        // A sine's RMS is its amplitude divided by the square root of 2, so that factor puts the
        // RMS itself at the named level. 4800 frames hold ten whole cycles of 100 Hz.
        QTest::newRow("-55 dBFS is the floor")
            << tone({48000, 1}, 4800, 100, float(std::pow(10, -55.0 / 20) * std::sqrt(2))) << 0.0f;
        QTest::newRow("-30 dBFS is halfway")
            << tone({48000, 1}, 4800, 100, float(std::pow(10, -30.0 / 20) * std::sqrt(2))) << 0.5f;
        QTest::newRow("only the first channel counts") << secondLoud << 0.0f;
        QTest::newRow("no frames") << AudioBlock({48000, 1}, 0) << 0.0f;
        QTest::newRow("no channels") << AudioBlock() << 0.0f;
        // A NaN passed through would fail the check, because a comparison with NaN is false.
        QTest::newRow("not a number") << nan << 0.0f;
    }
    void level() {
        QFETCH(AudioBlock, block);
        QFETCH(float, expected);
        QVERIFY2(std::abs(MicCapture::level(block) - expected) < 0.002,
                 qPrintable(QString::number(MicCapture::level(block))));
    }

    void deliveryWithoutFileOrCallbacks() {
        auto server = std::make_shared<FakeSoundServer>();
        server->source = SoundStreamFormat{48000, 1};
        {
            // Only a level callback: no block is handed out, every block is metered.
            MicCapture capture(server);
            QList<float> levels;
            capture.onLevel = [&](float l) { levels << l; };
            // Started without a path, the capture only meters and writes no file.
            capture.start();
            server->deliver(std::vector<float>(2048, 0.0f));
            server->deliver(std::vector<float>(2048, 1.0f));
            // An empty block still produces a level, 0, so the meter gets one value per block.
            server->deliver({}); // a block of no frames
            QCOMPARE(levels, (QList<float>{0.0f, 1.0f, 0.0f}));
        }
        QVERIFY(!server->streamAlive); // released with the capture
        {
            // No callbacks at all: the file still gets every block.
            MicCapture capture(server);
            capture.start(path("quiet-owner.m4a"));
            // 47 blocks are 96256 frames, 2.005 s at 48 kHz. The 0.05 s tolerance is 2400 frames,
            // room for the encoder's padding.
            for (int i = 0; i < 47; ++i)
                server->deliver(interleave(tone({48000, 1}, 2048, 440, 0.5f, std::size_t(i) * 2048)));
            capture.stop();
            QVERIFY(std::abs(decodeAll(path("quiet-owner.m4a")).frameLength() / 48000.0 - 2.0) < 0.05);
        }
    }

    void stopIsHarmless() {
        auto server = std::make_shared<FakeSoundServer>();
        MicCapture never(server);
        // Stopping a capture that was never started has to be accepted, and so does repeating it.
        never.stop();
        never.stop();
        MicCapture capture(server);
        capture.start(path("twice.m4a"));
        server->deliver(std::vector<float>(2048, 0.25f));
        capture.stop();
        capture.stop();
        QVERIFY(!server->streamAlive);
        // The second stop must leave the finished file readable.
        QVERIFY(AudioFileReader(path("twice.m4a")).format().sampleRate == 48000);
    }

    void refusedStreamLeavesNoFile() {
        auto server = std::make_shared<FakeSoundServer>();
        server->refuseCapture = true;
        MicCapture capture(server);
        // The server's own error reaches the caller unchanged instead of being turned into an
        // AudioError.
        QVERIFY_THROWS_EXCEPTION(SoundServerError, capture.start(path("refused.m4a")));
        QVERIFY(!QFile::exists(path("refused.m4a")));
    }

    void fileThatCannotBeCreatedStopsTheStart() {
        auto server = std::make_shared<FakeSoundServer>();
        MicCapture capture(server);
        QVERIFY_THROWS_EXCEPTION(AudioFileError, capture.start(path("no/such/folder/mic.m4a")));
        // The file is opened before the stream is requested, so a bad path never occupies the
        // microphone.
        QCOMPARE(server->captures, 0);
    }

    // A stream that fails mid-recording (the server went away) finishes the file there and then.
    void micStreamFailureClosesTheFile() {
        auto server = std::make_shared<FakeSoundServer>();
        MicCapture capture(server);
        capture.start(path("failed.m4a"));
        for (int i = 0; i < 47; ++i)
            server->deliver(interleave(tone({48000, 1}, 2048, 440, 0.5f, std::size_t(i) * 2048)));
        // The file is decoded straight after this call, so closing it has to happen within the
        // failure notification.
        server->fail();
        // Complete and readable before the owner stops the capture.
        const AudioBlock audio = decodeAll(path("failed.m4a"));
        QVERIFY(std::abs(audio.frameLength() / 48000.0 - 2.0) < 0.05);
        QVERIFY(probe(path("failed.m4a"))["format"].toObject()["duration"].toString().toDouble() > 1.9);
        capture.stop();
    }

    void systemAudioWithoutOutput() {
        auto server = std::make_shared<FakeSoundServer>();
        server->monitor = false;
        SystemAudioCapture capture(server);
        try {
            // start() is asynchronous here. finish() waits for it and lets its exception through
            // to the catch below.
            QVERIFY(finish(capture.start(path("system-none.m4a"))));
            QFAIL("started without an output");
        } catch (const AudioError& error) {
            QCOMPARE(error, AudioError::noDisplay());
        }
        QVERIFY(!QFile::exists(path("system-none.m4a")));
        // The running flag is shared by all captures, so a failed start must not leave it set.
        QVERIFY(!SystemAudioCapture::isAnyRunning());
    }

    void systemAudioFileComesWithTheFirstBlock() {
        auto server = std::make_shared<FakeSoundServer>();
        SystemAudioCapture capture(server);
        const QString file = path("system.m4a");
        QVERIFY(finish(capture.start(file)));
        QVERIFY(SystemAudioCapture::isAnyRunning());
        QCOMPARE(server->device, SoundServer::Device::defaultSinkMonitor);
        // System audio is requested at a fixed 48 kHz stereo.
        QCOMPARE(server->format, (SoundStreamFormat{48000, 2}));
        // Starting alone creates nothing on disk. The next tests depend on this: one stops before
        // a block arrives, one has no folder to write to.
        QVERIFY(!QFile::exists(file));
        for (int i = 0; i < 47; ++i)
            server->deliver(channelTones({48000, 2}, 2048, std::size_t(i) * 2048));
        QVERIFY(QFile::exists(file));
        QVERIFY(finish(capture.stop()));
        QVERIFY(!SystemAudioCapture::isAnyRunning());
        QVERIFY(finish(capture.stop())); // a second stop changes nothing
        const QJsonObject stream = probe(file)["streams"].toArray().at(0).toObject();
        QCOMPARE(stream["channels"].toInt(), 2);
        QCOMPARE(stream["sample_rate"].toString(), "48000");
        const AudioBlock audio = decodeAll(file);
        QVERIFY(std::abs(audio.frameLength() / 48000.0 - 2.0) < 0.05);
    }

    void systemAudioStoppedBeforeAnyBlock() {
        auto server = std::make_shared<FakeSoundServer>();
        SystemAudioCapture capture(server);
        QVERIFY(finish(capture.start(path("system-empty.m4a"))));
        QVERIFY(finish(capture.stop()));
        QVERIFY(!QFile::exists(path("system-empty.m4a")));
    }

    void systemAudioIntoMissingFolder() {
        auto server = std::make_shared<FakeSoundServer>();
        SystemAudioCapture capture(server);
        // The missing folder goes unnoticed here, since no file is opened yet. The blocks and the
        // stop that follow must then pass without an error, and the folder must not be created.
        QVERIFY(finish(capture.start(path("gone/system.m4a"))));
        for (int i = 0; i < 5; ++i)
            server->deliver(channelTones({48000, 2}, 2048, 0));
        QVERIFY(finish(capture.stop()));
        QVERIFY(!QFile::exists(path("gone/system.m4a")));
        QVERIFY(!QFile::exists(path("gone")));
    }

    void systemAudioStreamFailureKeepsWhatWasRecorded() {
        auto server = std::make_shared<FakeSoundServer>();
        SystemAudioCapture capture(server);
        const QString file = path("system-failed.m4a");
        QVERIFY(finish(capture.start(file)));
        for (int i = 0; i < 47; ++i)
            server->deliver(channelTones({48000, 2}, 2048, std::size_t(i) * 2048));
        server->fail();
        QVERIFY(std::abs(decodeAll(file).frameLength() / 48000.0 - 2.0) < 0.05);
        QVERIFY(finish(capture.stop()));
        // Decoded again because stopping after a failure must neither truncate nor rewrite the
        // finished file.
        QVERIFY(std::abs(decodeAll(file).frameLength() / 48000.0 - 2.0) < 0.05);
    }
};

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
