// Voice embeddings: the fixed tables, frame counting, the energy cut, the length limits, and one embedding
// against an independent NumPy reference written from the formulas.

#include "recordings/VoiceEmbedding.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace talvo;

namespace {

// A voice-like test signal: harmonics of a gliding pitch under a syllable-rate envelope, with a little
// deterministic noise, so the frames differ in loudness and spectrum.
std::vector<float> voiceLike(std::size_t n) {
    // Fixed constants and a fixed seed make the samples repeat from run to run, so a failing
    // length or value can be reproduced.
    std::vector<float> x(n);
    std::uint32_t seed = 12345;
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / 16000.0;
        const double pitch = 130 + 30 * std::sin(2 * M_PI * 0.7 * t);
        // The pitch glides between 100 and 160 Hz, so the phase is summed step by step;
        // multiplying the current pitch by t would bend the glide. The twelfth harmonic reaches at
        // most 1920 Hz, well under the 8000 Hz limit of 16 kHz audio.
        phase += 2 * M_PI * pitch / 16000.0;
        double v = 0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin(double(h) * phase) / double(h);
        // The unsigned product wraps modulo 2^32, which is defined behaviour. The top 24 bits
        // become a fraction in [0, 1), and the next line centres and scales it to within 0.01 of
        // zero.
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.02;
        const double envelope = 0.15 + 0.85 * std::pow(std::sin(M_PI * 3.3 * t), 2);
        x[i] = float(0.2 * envelope * v + noise);
    }
    return x;
}

// Units in the last place between two floats of the same sign.
std::int64_t ulps(float a, float b) {
    // Neighbouring floats of one sign have neighbouring bit patterns, so subtracting the patterns
    // counts the steps between them. The subtraction is done in 64 bits because a 32-bit
    // difference could overflow.
    std::int32_t ia = 0, ib = 0;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    return std::abs(std::int64_t(ia) - std::int64_t(ib));
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. QFETCH looks a column up by name and type, so both slots must change together.
class TestVoiceEmbedding : public QObject {
    Q_OBJECT

private slots:
    // The expected values follow 0.54 - 0.46 cos(2πn/400): n = 100 makes the cosine 0 and gives
    // 0.54, and n = 200 makes it -1 and gives 1.0.
    void hammingWindow_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("expected");
        QTest::newRow("first") << 0 << 0.08;
        QTest::newRow("second") << 1 << 0.0800567;
        QTest::newRow("quarter") << 100 << 0.54;
        QTest::newRow("middle is the peak") << 200 << 1.0;
        // Full form (n/400): the last value mirrors the second, not the first.
        QTest::newRow("last") << 399 << 0.0800567;
    }
    void hammingWindow() {
        QFETCH(int, n);
        QFETCH(double, expected);
        QVERIFY2(std::abs(voice::Tables::get().hammingWindow[std::size_t(n)] - expected) < 1e-6,
                 qPrintable(QString::number(voice::Tables::get().hammingWindow[std::size_t(n)], 'g', 9)));
    }

    void melBins() {
        // Filter f rises from edge f to edge f + 1 and falls to edge f + 2, so 26 filters need 28
        // edges.
        const std::array<int, 28> expected{2,  4,  7,  10, 13, 16,  19,  23,  27,  32,  37,  43,  48,  55,
                                           62, 70, 78, 88, 98, 109, 121, 134, 149, 164, 181, 200, 220, 243};
        QCOMPARE(voice::Tables::get().melBins, expected);
    }

    void melFilters_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("bin");
        QTest::addColumn<float>("weight");
        QTest::newRow("first filter starts at zero") << 0 << 2 << 0.0f;
        // Filter 0 has the edges 2, 4 and 7. Bin 3 is halfway up, (3 - 2) / (4 - 2) = 0.5, and bin
        // 5 is on the way down, (7 - 5) / (7 - 4) = 2/3.
        QTest::newRow("first filter rises") << 0 << 3 << 0.5f;
        QTest::newRow("first filter peaks") << 0 << 4 << 1.0f;
        QTest::newRow("first filter falls") << 0 << 5 << 2.0f / 3.0f;
        QTest::newRow("first filter ends before its top edge") << 0 << 7 << 0.0f;
        QTest::newRow("below the lowest edge") << 0 << 1 << 0.0f;
        // Unnormalised: every filter peaks at 1 whatever its width.
        QTest::newRow("last filter peaks") << 25 << 220 << 1.0f;
        QTest::newRow("last filter falls") << 25 << 242 << 1.0f / 23.0f;
        QTest::newRow("nothing at or above the top edge") << 25 << 243 << 0.0f;
    }
    void melFilters() {
        QFETCH(int, filter);
        QFETCH(int, bin);
        QFETCH(float, weight);
        QCOMPARE(voice::Tables::get().melFilterbank[std::size_t(filter)][std::size_t(bin)], weight);
    }

    void dctMatrix_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<float>("expected");
        // An entry is cos(π · row · (column + 0.5) / 26) with no scale factor, so row 0 is 1
        // throughout and sums to 26.
        QTest::newRow("row 0 is flat") << 0 << 17 << 1.0f;
        QTest::newRow("1, 0") << 1 << 0 << 0x1.ff10dep-1f;
        QTest::newRow("12, 25") << 12 << 25 << 0x1.7f3cc8p-1f;
        // These two tell the single-precision π 3.1415925 from the float nearest to π.
        QTest::newRow("7, 13") << 7 << 13 << 0x1.a4433ap-2f;
        QTest::newRow("5, 20") << 5 << 20 << 0x1.f79cfep-1f;
    }
    void dctMatrix() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(float, expected);
        const float actual = voice::Tables::get().dctMatrix[std::size_t(row)][std::size_t(column)];
        // One step of difference is allowed, which leaves room for the rounding of the cosine but
        // not for a different π in the two rows chosen for that.
        QVERIFY2(ulps(actual, expected) <= 1, qPrintable(QString::number(actual, 'g', 9)));
    }

    void frameCount_data() {
        // Frames are 400 samples long and start 160 apart, and an unfinished one is dropped: 1600
        // samples give 1 + 1200 / 160 = 8 with the half frame cut off, and 3440 give 1 + 3040 /
        // 160 = 20.
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("frames");
        QTest::newRow("shorter than a frame") << 399 << 0;
        QTest::newRow("one frame") << 400 << 1;
        QTest::newRow("one hop short of two") << 559 << 1;
        QTest::newRow("two frames") << 560 << 2;
        QTest::newRow("a tenth of a second") << 1600 << 8;
        QTest::newRow("one short of twenty") << 3439 << 19;
        QTest::newRow("twenty") << 3440 << 20;
    }
    void frameCount() {
        QFETCH(int, samples);
        QFETCH(int, frames);
        QCOMPARE(voice::frameCount(std::size_t(samples)), std::size_t(frames));
    }

    void energyCut_data() {
        // Positions count from zero in ascending order. The ten energies are listed downwards, so
        // reading position 4 without sorting would give 5 instead of 4.
        QTest::addColumn<std::vector<float>>("energies");
        QTest::addColumn<float>("cut");
        QTest::newRow("one") << std::vector<float>{5} << 5.0f;
        QTest::newRow("three: position 1") << std::vector<float>{3, 1, 2} << 2.0f;
        QTest::newRow("five: position 2") << std::vector<float>{5, 1, 4, 2, 3} << 3.0f;
        QTest::newRow("ten: position 4") << std::vector<float>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0} << 4.0f;
        QTest::newRow("ties") << std::vector<float>{2, 2, 1, 2, 2} << 2.0f;
    }
    void energyCut() {
        QFETCH(std::vector<float>, energies);
        QFETCH(float, cut);
        QCOMPARE(voice::energyCut(energies), cut);
    }

    void lengthLimits_data() {
        // The samples must yield 20 frames, so 3440 is the shortest length that is measured.
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("measured");
        QTest::newRow("under a tenth of a second") << 1599 << false;
        QTest::newRow("a tenth of a second is only 8 frames") << 1600 << false;
        QTest::newRow("19 frames") << 3439 << false;
        QTest::newRow("20 frames") << 3440 << true;
    }
    void lengthLimits() {
        QFETCH(int, samples);
        QFETCH(bool, measured);
        QCOMPARE(speakerEmbedding(voiceLike(std::size_t(samples))).has_value(), measured);
    }

    void damagedAudioIsNotMeasured() {
        // 8000 samples make 48 frames, enough to be measured, so the refusal can come only from
        // the single bad sample.
        std::vector<float> x = voiceLike(8000);
        x[4000] = std::numeric_limits<float>::quiet_NaN();
        QVERIFY(!speakerEmbedding(x));
        x[4000] = std::numeric_limits<float>::infinity();
        QVERIFY(!speakerEmbedding(x));
    }

    // Silence floors every mel energy: each mean is the floor times the DCT row's sum, and nothing spreads.
    void silenceGivesTheFloor() {
        // 3440 samples are the shortest input that is measured. The result holds 13 means followed
        // by 13 spreads.
        const auto e = speakerEmbedding(std::vector<float>(3440, 0.0f));
        QVERIFY(e);
        const auto& dct = voice::Tables::get().dctMatrix;
        for (std::size_t i = 0; i < 13; ++i) {
            double rowSum = 0;
            for (float v : dct[i])
                rowSum += v;
            QVERIFY2(std::abs((*e)[i] - voice::floorLog * rowSum) < 1e-3, qPrintable(QString::number(i)));
            // QCOMPARE on floats allows a relative error, which is nothing against 0, so the
            // spread must be exactly zero.
            QCOMPARE((*e)[13 + i], 0.0f);
        }
        // Row 0 sums to 26, so the floor is -598.6721 / 26, about -23.02585, the natural logarithm
        // of 1e-10. This pins the floor itself, which the loop takes from the code under test.
        QVERIFY(std::abs((*e)[0] - (-598.6721)) < 1e-3);
    }

    void matchesTheReference() {
        // This length gives 119 frames and leaves 77 samples over, so both sides must also agree
        // on dropping the tail.
        const std::vector<float> x = voiceLike(19'357);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile raw(dir.filePath(QStringLiteral("samples.f32")));
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write(reinterpret_cast<const char*>(x.data()), qint64(x.size() * sizeof(float)));
        // Closing writes out what QFile still buffers; the script must find the complete file when
        // it starts.
        raw.close();
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(TALVO_SOURCE_DIR "/tests/recordings/voice_embedding_reference.py"),
                      raw.fileName()});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QStringList fields =
            QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(fields.size(), 26);

        const auto e = speakerEmbedding(x);
        QVERIFY(e);
        for (int i = 0; i < 26; ++i) {
            const double reference = fields[i].toDouble();
            // The error is relative because the values differ widely in size; it needs a reference
            // that is not zero.
            const double error = std::abs((*e)[std::size_t(i)] - reference) / std::abs(reference);
            QVERIFY2(error <= 1e-4, qPrintable(QStringLiteral("value %1: %2 against %3")
                                                   .arg(i)
                                                   .arg((*e)[std::size_t(i)], 0, 'g', 9)
                                                   .arg(reference, 0, 'g', 9)));
        }
    }
};

QTEST_GUILESS_MAIN(TestVoiceEmbedding)
#include "tst_voiceembedding.moc"
