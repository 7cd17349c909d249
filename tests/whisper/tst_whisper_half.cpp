#include "whisper/HalfPrecision.h"
#include "whisper/Kernels.h"
#include "whisper/Parallel.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

using whisper::Storage;
using whisper::half::Path;

Q_DECLARE_METATYPE(whisper::Storage)

namespace {

// The plain path always; the vector one where this processor has it.
std::vector<Path> paths() {
    std::vector<Path> p{Path::scalar};
    if (whisper::half::bestPath() == Path::vector)
        p.push_back(Path::vector);
    return p;
}

const char* name(Path p) {
    return p == Path::vector ? "vector" : "scalar";
}

// Random values rounded to the format, so the fp32 loop sees exactly what the kernel widens.
std::vector<uint16_t> randomHalves(Storage format, std::size_t n, std::mt19937& random) {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<uint16_t> out(n);
    for (auto& h : out)
        h = whisper::half::fromFloat(format, normal(random));
    return out;
}

std::vector<float> randomFloats(std::size_t n, std::mt19937& random) {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> out(n);
    for (float& v : out)
        v = normal(random);
    return out;
}

// Bound on the difference of two fp32 sums of the same n terms taken in different orders.
double sumBound(double magnitude, int n) {
    return 2.0 * (n + 1) * std::ldexp(1.0, -24) * magnitude + 1e-30;
}

} // namespace

class TestWhisperHalf : public QObject {
    Q_OBJECT
private slots:
    // Odd sizes, lengths that are not a multiple of the 8-wide vector, rows apart by more than their length.
    void productMatchesFloatLoop_data() {
        QTest::addColumn<Storage>("format");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("ldw");
        QTest::addColumn<bool>("accumulate");
        QTest::newRow("1x1") << Storage::f16 << 1 << 1 << 1 << 1 << false;
        QTest::newRow("one token, 13 rows of 7") << Storage::f16 << 1 << 13 << 7 << 7 << false;
        QTest::newRow("one token, 37 rows of 77, bf16") << Storage::bf16 << 1 << 37 << 77 << 77 << false;
        QTest::newRow("one token, 17 rows of 771, accumulate")
            << Storage::f16 << 1 << 17 << 771 << 771 << true;
        QTest::newRow("one token, 19 rows of 100, strided, bf16") << Storage::bf16 << 1 << 19 << 100 << 131 << false;
        QTest::newRow("three tokens, 9 rows of 129") << Storage::bf16 << 3 << 9 << 129 << 129 << false;
        QTest::newRow("five tokens, 11 rows of 64, strided") << Storage::f16 << 5 << 11 << 64 << 768 << false;
        QTest::newRow("seven tokens, 33 rows of 63, accumulate")
            << Storage::bf16 << 7 << 33 << 63 << 63 << true;
        QTest::newRow("sixteen tokens, 8 rows of 8") << Storage::f16 << 16 << 8 << 8 << 8 << false;
    }
    void productMatchesFloatLoop() {
        QFETCH(Storage, format);
        QFETCH(int, m);
        QFETCH(int, rows);
        QFETCH(int, in);
        QFETCH(int, ldw);
        QFETCH(bool, accumulate);
        std::mt19937 random(uint32_t(m * 1000 + rows * 10 + in));
        const auto w = randomHalves(format, std::size_t(rows) * ldw, random);
        const int ldx = in + 3, ldy = rows + 2;
        const auto x = randomFloats(std::size_t(m) * ldx, random);
        const auto start = randomFloats(std::size_t(m) * ldy, random);
        for (Path path : paths()) {
            auto y = start;
            whisper::half::product(path, format, x.data(), m, ldx, w.data(), rows, in, ldw, y.data(), ldy,
                                   accumulate);
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < ldy; ++j) {
                    const std::size_t at = std::size_t(i) * ldy + j;
                    if (j >= rows) {
                        QCOMPARE(y[at], start[at]); // outside the product: untouched
                        continue;
                    }
                    double expected = accumulate ? start[at] : 0.0, magnitude = std::fabs(expected);
                    for (int k = 0; k < in; ++k) {
                        const double term = double(x[std::size_t(i) * ldx + k]) *
                                            whisper::half::toFloat(format, w[std::size_t(j) * ldw + k]);
                        expected += term;
                        magnitude += std::fabs(term);
                    }
                    QVERIFY2(std::fabs(y[at] - expected) <= sumBound(magnitude, in + 1),
                             qPrintable(QString("%1 path, y[%2, %3] = %4, expected %5")
                                            .arg(name(path))
                                            .arg(i)
                                            .arg(j)
                                            .arg(y[at])
                                            .arg(expected)));
                }
        }
    }

    void weightedSumMatchesFloatLoop_data() {
        QTest::addColumn<Storage>("format");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("ldv");
        QTest::newRow("one row of one") << Storage::f16 << 1 << 1 << 1;
        QTest::newRow("a head of 64 in rows of 768") << Storage::f16 << 300 << 64 << 768;
        QTest::newRow("odd width 45, bf16") << Storage::bf16 << 17 << 45 << 50;
        QTest::newRow("width 7, below one vector") << Storage::f16 << 9 << 7 << 7;
        QTest::newRow("width 40: a block of 32 and one of 8") << Storage::bf16 << 5 << 40 << 41;
    }
    void weightedSumMatchesFloatLoop() {
        QFETCH(Storage, format);
        QFETCH(int, n);
        QFETCH(int, width);
        QFETCH(int, ldv);
        std::mt19937 random(uint32_t(n * 100 + width));
        const auto v = randomHalves(format, std::size_t(n) * ldv, random);
        const auto p = randomFloats(std::size_t(n), random);
        for (Path path : paths()) {
            std::vector<float> out(std::size_t(width) + 1, 42.0f);
            whisper::half::weightedSum(path, format, p.data(), n, v.data(), width, ldv, out.data());
            QCOMPARE(out[std::size_t(width)], 42.0f);
            for (int i = 0; i < width; ++i) {
                double expected = 0, magnitude = 0;
                for (int j = 0; j < n; ++j) {
                    const double term = double(p[std::size_t(j)]) *
                                        whisper::half::toFloat(format, v[std::size_t(j) * ldv + i]);
                    expected += term;
                    magnitude += std::fabs(term);
                }
                QVERIFY2(std::fabs(out[std::size_t(i)] - expected) <= sumBound(magnitude, n),
                         qPrintable(QString("%1 path, column %2").arg(name(path)).arg(i)));
            }
        }
    }

    void narrowRoundsToNearestEven_data() {
        QTest::addColumn<Storage>("format");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("bits");
        QTest::newRow("f16 one") << Storage::f16 << 1.0f << 0x3c00;
        QTest::newRow("f16 tie rounds down to even") << Storage::f16 << 1.0f + 0x1p-11f << 0x3c00;
        QTest::newRow("f16 tie rounds up to even") << Storage::f16 << 1.0f + 3 * 0x1p-11f << 0x3c02;
        QTest::newRow("f16 just above a tie") << Storage::f16 << 1.0f + 0x1p-11f + 0x1p-20f << 0x3c01;
        QTest::newRow("f16 largest finite") << Storage::f16 << 65504.0f << 0x7bff;
        QTest::newRow("f16 below the overflow tie") << Storage::f16 << 65519.99f << 0x7bff;
        QTest::newRow("f16 overflow tie becomes infinity") << Storage::f16 << 65520.0f << 0x7c00;
        QTest::newRow("f16 far beyond the range") << Storage::f16 << -1e30f << 0xfc00;
        QTest::newRow("f16 infinity") << Storage::f16 << INFINITY << 0x7c00;
        QTest::newRow("f16 smallest normal") << Storage::f16 << 0x1p-14f << 0x0400;
        QTest::newRow("f16 rounds up into the normals") << Storage::f16 << 0x1p-14f - 0x1p-26f << 0x0400;
        QTest::newRow("f16 smallest subnormal") << Storage::f16 << 0x1p-24f << 0x0001;
        QTest::newRow("f16 half the smallest subnormal is a tie to zero")
            << Storage::f16 << 0x1p-25f << 0x0000;
        QTest::newRow("f16 subnormal tie rounds to even") << Storage::f16 << 3 * 0x1p-25f << 0x0002;
        QTest::newRow("f16 negative zero") << Storage::f16 << -0.0f << 0x8000;
        QTest::newRow("bf16 one") << Storage::bf16 << 1.0f << 0x3f80;
        QTest::newRow("bf16 tie rounds down to even") << Storage::bf16 << 1.0f + 0x1p-8f << 0x3f80;
        QTest::newRow("bf16 tie rounds up to even") << Storage::bf16 << 1.0f + 3 * 0x1p-8f << 0x3f82;
        QTest::newRow("bf16 keeps fp32's range") << Storage::bf16 << 1048576.0f << 0x4980;
        QTest::newRow("bf16 rounds up to infinity") << Storage::bf16 << 0x1.fffffep127f << 0x7f80; // the largest float
        QTest::newRow("bf16 negative") << Storage::bf16 << -2.5f << 0xc020;
    }
    void narrowRoundsToNearestEven() {
        QFETCH(Storage, format);
        QFETCH(float, value);
        QFETCH(int, bits);
        QCOMPARE(int(whisper::half::fromFloat(format, value)), bits);
        // 13 copies: the vector path's 8-wide loop and its tail both see the value.
        const std::vector<float> in(13, value);
        for (Path path : paths()) {
            std::vector<uint16_t> out(in.size());
            whisper::half::narrow(path, format, in.data(), out.data(), in.size());
            for (uint16_t h : out)
                QCOMPARE(int(h), bits);
        }
    }

    // A window's cross-attention keys go head by head: every element lands at its head's block, and one value
    // beyond f16's range puts the whole matrix in bf16 unless a format is asked for.
    void narrowByHeadRegroupsRows_data() {
        QTest::addColumn<float>("outlier");
        QTest::addColumn<int>("asked"); // -1: none
        QTest::addColumn<Storage>("expected");
        QTest::newRow("in f16's range") << 3.5f << -1 << Storage::f16;
        QTest::newRow("one value beyond it") << 70000.0f << -1 << Storage::bf16;
        QTest::newRow("bf16 asked for") << 3.5f << int(Storage::bf16) << Storage::bf16;
    }
    void narrowByHeadRegroupsRows() {
        QFETCH(float, outlier);
        QFETCH(int, asked);
        QFETCH(Storage, expected);
        constexpr int rows = 7, heads = 3, hd = 5, d = heads * hd;
        std::mt19937 random(11);
        auto in = randomFloats(std::size_t(rows) * d, random);
        in[std::size_t(4) * d + 9] = outlier;
        std::vector<uint16_t> out(in.size(), 0xffff);
        whisper::ThreadPool pool(3);
        const auto format = asked < 0 ? std::nullopt : std::optional(Storage(asked));
        QCOMPARE(whisper::kernels::narrowByHead(pool, in.data(), rows, d, heads, out.data(), format),
                 expected);
        for (int h = 0; h < heads; ++h)
            for (int r = 0; r < rows; ++r)
                for (int i = 0; i < hd; ++i)
                    QCOMPARE(out[(std::size_t(h) * rows + r) * hd + i],
                             whisper::half::fromFloat(expected, in[std::size_t(r) * d + h * hd + i]));
    }

    // Over every exponent, subnormals included: both paths round alike, and widening undoes narrowing to
    // within half a unit in the last place.
    void pathsAgreeAcrossTheRange_data() {
        QTest::addColumn<Storage>("format");
        QTest::newRow("f16") << Storage::f16;
        QTest::newRow("bf16") << Storage::bf16;
    }
    void pathsAgreeAcrossTheRange() {
        QFETCH(Storage, format);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
        std::uniform_int_distribution<int> exponent(-30, 17);
        std::vector<float> values(4099);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = std::ldexp(mantissa(random), exponent(random)) * (i % 2 ? -1.0f : 1.0f);
        std::vector<uint16_t> scalar(values.size()), vector(values.size());
        whisper::half::narrow(Path::scalar, format, values.data(), scalar.data(), values.size());
        std::vector<float> back(values.size());
        whisper::half::widen(Path::scalar, format, scalar.data(), back.data(), back.size());
        const int fraction = format == Storage::f16 ? 10 : 7;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::isinf(back[i])) {
                QVERIFY(std::fabs(values[i]) >= 65520.0f);
                continue;
            }
            // Half an ulp of the value, or of the smallest f16 subnormal below the normals.
            int e = 0;
            std::frexp(values[i], &e);
            if (format == Storage::f16)
                e = std::max(e, -13);
            QVERIFY2(std::fabs(back[i] - values[i]) <= std::ldexp(1.0f, e - fraction - 2),
                     qPrintable(QString::number(values[i], 'g', 9)));
        }
        if (whisper::half::bestPath() != Path::vector)
            return;
        whisper::half::narrow(Path::vector, format, values.data(), vector.data(), values.size());
        QCOMPARE(vector, scalar);
        std::vector<float> wide(values.size());
        whisper::half::widen(Path::vector, format, vector.data(), wide.data(), wide.size());
        for (std::size_t i = 0; i < wide.size(); ++i)
            QCOMPARE(std::bit_cast<uint32_t>(wide[i]), std::bit_cast<uint32_t>(back[i]));
    }
};

QTEST_GUILESS_MAIN(TestWhisperHalf)
#include "tst_whisper_half.moc"
