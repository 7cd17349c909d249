// Block-to-block conversion of one stream: capacity, pass-through, continuity across blocks.

#include "audio/AudioTestSupport.h"

#include "audio/BufferConverter.h"

#include <QTest>

// Feeds blocks of a generated tone through a BufferConverter and checks the size, format and
// continuity of what comes out. Each test builds a converter of its own, and blocks go in by
// stream order, since the converter holds samples back between calls. A converter either converts,
// passes blocks through untouched, or gives nothing for a block that does not fit its declared
// input. The two metatype declarations let the data tables carry whole blocks and formats as
// column values.
Q_DECLARE_METATYPE(talvo::AudioBlock)
Q_DECLARE_METATYPE(talvo::AudioFormat)

using namespace talvo;
using namespace talvo::test;

class TestBufferConverter : public QObject {
    Q_OBJECT

private slots:
    void equalFormatsReturnTheSameBlock() {
        BufferConverter converter({48000, 2}, {48000, 2});
        QVERIFY(!converter.converts());
        AudioBlock block = tone({48000, 2}, 2048, 440);
        // The address and a copy of the contents are taken before the block is moved into
        // convert(), as `block` may not be relied on afterwards.
        const float* samples = block.channels[0].data();
        const AudioBlock expected = block;
        auto out = converter.convert(std::move(block));
        QVERIFY(out);
        QCOMPARE(out->channels[0].data(), samples); // the very same samples, not a copy
        QCOMPARE(*out, expected);
    }

    void blockSizes_data() {
        QTest::addColumn<double>("fromRate");
        QTest::addColumn<int>("fromChannels");
        QTest::addColumn<double>("toRate");
        QTest::addColumn<int>("toChannels");
        QTest::addColumn<int>("expectedFrames"); // steady state, after the resampler has filled
        // 2048 × 16000 / 48000 is 682.67, so blocks come out as 682 or 683 frames; the check
        // therefore allows one frame either way.
        QTest::newRow("48 kHz stereo to 16 kHz mono") << 48000.0 << 2 << 16000.0 << 1 << 682;
        QTest::newRow("44.1 kHz mono to 16 kHz mono") << 44100.0 << 1 << 16000.0 << 1 << 743;
        QTest::newRow("16 kHz mono to 48 kHz stereo") << 16000.0 << 1 << 48000.0 << 2 << 6144;
        QTest::newRow("same rate, fewer channels") << 48000.0 << 2 << 48000.0 << 1 << 2048;
    }
    void blockSizes() {
        QFETCH(double, fromRate);
        QFETCH(int, fromChannels);
        QFETCH(double, toRate);
        QFETCH(int, toChannels);
        QFETCH(int, expectedFrames);
        BufferConverter converter({fromRate, fromChannels}, {toRate, toChannels});
        QVERIFY(converter.converts());
        // The most one block may yield: its share by the rate ratio plus 64 spare frames, for
        // example 682 + 64 = 746 from 48 to 16 kHz.
        const std::size_t capacity = std::size_t(2048 * toRate / fromRate) + 64;
        std::size_t total = 0;
        for (int i = 0; i < 20; ++i) {
            auto out =
                converter.convert(tone({fromRate, fromChannels}, 2048, 440, 0.5f, std::size_t(i) * 2048));
            QVERIFY(out);
            QCOMPARE(out->format(), (AudioFormat{toRate, toChannels}));
            QVERIFY(out->frameLength() <= capacity);
            // The first two blocks may come out short while the resampler's filter fills, so only
            // later ones are held to the steady size.
            if (i >= 2)
                QVERIFY2(std::abs(int(out->frameLength()) - expectedFrames) <= 1,
                         qPrintable(QString::number(out->frameLength())));
            total += out->frameLength();
        }
        // Nothing is lost on the way but what the filter still holds.
        const double exact = 20 * 2048 * toRate / fromRate;
        // The filter may still hold 64 frames at a target of 16 kHz, and 192 at 48 kHz. From 48 to
        // 16 kHz the exact figure is 13653.3, so the total must lie between about 13589 and 13654.
        QVERIFY(total <= exact + 1 && total > exact - 64 * toRate / 16000);
    }

    // A continuous tone cut into blocks comes out as one continuous tone: the resampler is never told the
    // stream ended, so no block starts afresh (a click) or drops the held-back samples (a gap).
    void blocksJoinWithoutClicks() {
        const AudioFormat from{44100, 1};
        const double hz = 1000;
        BufferConverter converter(from, {16000, 1});
        std::vector<float> joined;
        for (std::size_t i = 0; i < 30; ++i) {
            auto out = converter.convert(tone(from, 2048, hz, 0.5f, i * 2048));
            if (out)
                joined.insert(joined.end(), out->channels[0].begin(), out->channels[0].end());
        }
        // Thirty blocks at about 743 frames make some 22290; asking for more than 21000 catches
        // blocks that were dropped, which the loop above passes over silently.
        QVERIFY(joined.size() > 30 * 700);
        // Past the filter's start-up, no step between neighbours exceeds what the sine itself can do.
        const double maxStep = 0.5 * 2 * std::numbers::pi * hz / 16000 * 1.1;
        for (std::size_t i = 200; i + 1 < joined.size(); ++i)
            QVERIFY2(std::abs(joined[i + 1] - joined[i]) <= maxStep, qPrintable(QString::number(i)));
        QVERIFY(std::abs(rms(joined, 200) - 0.5 / std::sqrt(2)) < 0.02);
    }

    void blocksThatYieldNothing_data() {
        QTest::addColumn<AudioBlock>("block");
        QTest::newRow("empty block") << AudioBlock({48000, 2}, 0);
        QTest::newRow("other channel count than declared") << tone({48000, 1}, 2048, 440);
        QTest::newRow("other rate than declared") << tone({44100, 2}, 2048, 440);
    }
    // A block that is empty or not in the declared input format gives no result, and the converter
    // neither adapts to it nor breaks: the next fitting block converts as usual.
    void blocksThatYieldNothing() {
        QFETCH(AudioBlock, block);
        BufferConverter converter({48000, 2}, {16000, 1});
        QVERIFY(!converter.convert(block));
        // The stream carries on afterwards.
        QVERIFY(converter.convert(tone({48000, 2}, 2048, 440)));
    }

    void unconvertiblePairsPassThrough_data() {
        QTest::addColumn<AudioFormat>("from");
        QTest::addColumn<AudioFormat>("to");
        QTest::newRow("target without channels") << AudioFormat{48000, 2} << AudioFormat{16000, 0};
        QTest::newRow("target at 0 Hz") << AudioFormat{48000, 2} << AudioFormat{0, 1};
        QTest::newRow("absurd channel count") << AudioFormat{48000, 2} << AudioFormat{16000, 1000};
    }
    // When no conversion can be set up, converts() is false and blocks come back unchanged, still
    // in the source format. A caller that needs the target format must therefore look at
    // converts() or at the block's own format.
    void unconvertiblePairsPassThrough() {
        QFETCH(AudioFormat, from);
        QFETCH(AudioFormat, to);
        BufferConverter converter(from, to);
        QVERIFY(!converter.converts());
        const AudioBlock block = tone(from, 512, 440);
        // Comparing with a filled optional checks both that a block came back and that it equals
        // the one put in.
        QCOMPARE(converter.convert(block), std::optional<AudioBlock>(block));
    }
};

QTEST_GUILESS_MAIN(TestBufferConverter)
#include "tst_bufferconverter.moc"
