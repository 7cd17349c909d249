#include "whisper/HalfPrecision.h"
#include "whisper/Kernels.h"
#include "whisper/LargeMemory.h"
#include "whisper/Parallel.h"

#include <QTest>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

using whisper::Storage;
using whisper::half::Path;

Q_DECLARE_METATYPE(whisper::Storage)
Q_DECLARE_METATYPE(whisper::half::Path)
Q_DECLARE_METATYPE(whisper::half::Features)

namespace {

// Bound on the difference of two fp32 sums of the same n terms taken in different orders.
double sumBound(double magnitude, int n) {
    return 2.0 * (n + 1) * std::ldexp(1.0, -24) * magnitude + 1e-30;
}

// Every path this processor can run, the plain one first.
std::vector<Path> paths() {
    std::vector<Path> p;
    for (Path path : {Path::scalar, Path::avx2, Path::avx512, Path::avx512bf16})
        if (whisper::half::canRun(path, whisper::half::cpuFeatures()))
            p.push_back(path);
    return p;
}

const char* name(Path p) {
    return whisper::half::pathName(p);
}

// The format's subnormals and infinity, by their bits.
uint16_t subnormal(Storage format, uint32_t fraction) {
    return uint16_t(fraction & (format == Storage::f16 ? 0x3ff : 0x7f)) | 1;
}
uint16_t infinity(Storage format) {
    return format == Storage::f16 ? 0x7c00 : 0x7f80;
}

// Puts subnormals at every seventh element and +inf at the last used element of the middle row: the masked
// and scalar tails must carry them as the full vectors do.
void addEdges(Storage format, std::vector<uint16_t>& values, int rows, int ld, int width) {
    for (std::size_t i = 0; i < values.size(); i += 7)
        values[i] = uint16_t(subnormal(format, uint32_t(i * 2654435761u)) | (i % 2 ? 0x8000 : 0));
    values[std::size_t(rows / 2) * ld + std::size_t(width - 1)] = infinity(format);
}

// Whether a result matches a sum taken in double: within the reordering bound, or the same infinity or NaN.
bool matches(float got, double expected, double magnitude, int n) {
    if (std::isnan(expected))
        return std::isnan(got);
    if (std::isinf(expected))
        return got == float(expected);
    return std::fabs(got - expected) <= sumBound(magnitude, n);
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

} // namespace

class TestWhisperHalf : public QObject {
    Q_OBJECT
private slots:
    // The path each processor gets: the widest one whose instructions it has and whose registers its OS
    // saves. Where this processor can run the chosen path, its product on ragged lengths, subnormals and an
    // infinity agrees with the AVX2 one within the reordering bound.
    void kernelChoice_data() {
        QTest::addColumn<whisper::half::Features>("features");
        QTest::addColumn<Path>("expected");
        using whisper::half::Features;
        Features avx2;
        avx2.avx2 = avx2.fma = avx2.f16c = avx2.osYmm = true;
        Features avx512 = avx2;
        avx512.avx512f = avx512.avx512bw = avx512.avx512dq = avx512.avx512vl = avx512.osZmm = true;
        Features bf16 = avx512, fp16 = avx512, both = avx512;
        bf16.avx512bf16 = fp16.avx512fp16 = both.avx512bf16 = both.avx512fp16 = true;
        Features noF16c = avx2, noYmm = avx2, noBw = avx512, noZmm = avx512, bf16NoZmm = bf16;
        noF16c.f16c = false;
        noYmm.osYmm = false;
        noBw.avx512bw = false;
        noZmm.osZmm = false;
        bf16NoZmm.osZmm = false;
        QTest::newRow("no vector unit") << Features{} << Path::scalar;
        QTest::newRow("AVX2 without F16C") << noF16c << Path::scalar;
        QTest::newRow("AVX2 the OS does not save") << noYmm << Path::scalar;
        QTest::newRow("AVX2 only") << avx2 << Path::avx2;
        QTest::newRow("AVX-512F without BW") << noBw << Path::avx2;
        QTest::newRow("AVX-512 the OS does not save") << noZmm << Path::avx2;
        QTest::newRow("AVX-512F") << avx512 << Path::avx512;
        QTest::newRow("AVX-512 with FP16") << fp16 << Path::avx512;
        QTest::newRow("AVX-512 with BF16") << bf16 << Path::avx512bf16;
        QTest::newRow("AVX-512 with BF16 and FP16") << both << Path::avx512bf16;
        QTest::newRow("BF16 without 512-bit state") << bf16NoZmm << Path::avx2;
    }
    void kernelChoice() {
        QFETCH(whisper::half::Features, features);
        QFETCH(Path, expected);
        QCOMPARE(whisper::half::choosePath(features), expected);
        QVERIFY(whisper::half::canRun(expected, features));
        const auto here = whisper::half::cpuFeatures();
        if (!whisper::half::canRun(expected, here))
            QSKIP(qPrintable(QString("this processor cannot run the %1 path (it has %2)")
                                 .arg(name(expected), QString::fromStdString(whisper::half::describe(here)))));
        if (!whisper::half::canRun(Path::avx2, here))
            return; // nothing vectorised to hold it against: the plain path is checked on its own below
        for (Storage format : {Storage::f16, Storage::bf16}) {
            constexpr int m = 3, rows = 21, in = 203;
            std::mt19937 random(uint32_t(format) + 7);
            auto w = randomHalves(format, std::size_t(rows) * in, random);
            addEdges(format, w, rows, in, in);
            const auto x = randomFloats(std::size_t(m) * in, random);
            for (int tokens : {1, m}) {
                std::vector<float> chosen(std::size_t(tokens) * rows), avx2(chosen.size());
                whisper::half::product(expected, format, x.data(), tokens, in, w.data(), rows, in, in,
                                       chosen.data(), rows, false);
                whisper::half::product(Path::avx2, format, x.data(), tokens, in, w.data(), rows, in, in,
                                       avx2.data(), rows, false);
                for (std::size_t i = 0; i < chosen.size(); ++i) {
                    double magnitude = 0;
                    for (int k = 0; k < in; ++k)
                        magnitude += std::fabs(double(x[i / rows * in + k]) *
                                               whisper::half::toFloat(format, w[i % rows * in + k]));
                    // Both are fp32 sums of the same terms in different orders: twice the bound of one.
                    QVERIFY2(matches(chosen[i], avx2[i], 2 * magnitude, in),
                             qPrintable(QString("%1 tokens, output %2: %3 against %4")
                                            .arg(tokens)
                                            .arg(i)
                                            .arg(chosen[i])
                                            .arg(avx2[i])));
                }
            }
        }
    }

    // Odd sizes, lengths that are not a multiple of the 8- and 16-wide vectors, rows apart by more than their
    // length; subnormal weights, and an infinite one, which must come out as the same infinity or NaN.
    void productMatchesFloatLoop_data() {
        QTest::addColumn<Storage>("format");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("ldw");
        QTest::addColumn<bool>("accumulate");
        QTest::addColumn<bool>("edges");
        QTest::newRow("1x1") << Storage::f16 << 1 << 1 << 1 << 1 << false << false;
        QTest::newRow("one token, 13 rows of 7") << Storage::f16 << 1 << 13 << 7 << 7 << false << false;
        QTest::newRow("one token, 37 rows of 77, bf16") << Storage::bf16 << 1 << 37 << 77 << 77 << false << false;
        QTest::newRow("one token, 17 rows of 771, accumulate")
            << Storage::f16 << 1 << 17 << 771 << 771 << true << false;
        QTest::newRow("one token, 16 rows of 784: whole vectors after the long loop")
            << Storage::f16 << 1 << 16 << 784 << 784 << false << false;
        QTest::newRow("one token, 19 rows of 100, strided, bf16")
            << Storage::bf16 << 1 << 19 << 100 << 131 << false << false;
        QTest::newRow("three tokens, 9 rows of 129") << Storage::bf16 << 3 << 9 << 129 << 129 << false << false;
        QTest::newRow("five tokens, 11 rows of 64, strided") << Storage::f16 << 5 << 11 << 64 << 768 << false << false;
        QTest::newRow("seven tokens, 33 rows of 63, accumulate")
            << Storage::bf16 << 7 << 33 << 63 << 63 << true << false;
        QTest::newRow("sixteen tokens, 8 rows of 8") << Storage::f16 << 16 << 8 << 8 << 8 << false << false;
        QTest::newRow("one token, 24 rows of 95, subnormals and infinity")
            << Storage::f16 << 1 << 24 << 95 << 95 << false << true;
        QTest::newRow("one token, 9 rows of 33, subnormals and infinity, bf16")
            << Storage::bf16 << 1 << 9 << 33 << 40 << true << true;
        QTest::newRow("four tokens, 5 rows of 15, subnormals and infinity")
            << Storage::f16 << 4 << 5 << 15 << 15 << false << true;
        QTest::newRow("two tokens, 6 rows of 800, subnormals and infinity, bf16")
            << Storage::bf16 << 2 << 6 << 800 << 800 << true << true;
    }
    void productMatchesFloatLoop() {
        QFETCH(Storage, format);
        QFETCH(int, m);
        QFETCH(int, rows);
        QFETCH(int, in);
        QFETCH(int, ldw);
        QFETCH(bool, accumulate);
        QFETCH(bool, edges);
        std::mt19937 random(uint32_t(m * 1000 + rows * 10 + in));
        auto w = randomHalves(format, std::size_t(rows) * ldw, random);
        if (edges)
            addEdges(format, w, rows, ldw, in);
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
                    QVERIFY2(matches(y[at], expected, magnitude, in + 1),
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
        QTest::addColumn<bool>("edges");
        QTest::newRow("one row of one") << Storage::f16 << 1 << 1 << 1 << false;
        QTest::newRow("a head of 64 in rows of 768") << Storage::f16 << 300 << 64 << 768 << false;
        QTest::newRow("odd width 45, bf16") << Storage::bf16 << 17 << 45 << 50 << false;
        QTest::newRow("width 7, below one vector") << Storage::f16 << 9 << 7 << 7 << false;
        QTest::newRow("width 40: a block of 32 and one of 8") << Storage::bf16 << 5 << 40 << 41 << false;
        QTest::newRow("width 100: 64, 16 and a part") << Storage::f16 << 6 << 100 << 100 << false;
        QTest::newRow("a block of 220 transposed keys: 128, 64, 16 and a part")
            << Storage::f16 << 64 << 220 << 220 << false;
        QTest::newRow("width 256, bf16, subnormals and infinity") << Storage::bf16 << 16 << 256 << 260 << true;
        QTest::newRow("width 600: two blocks of 256, 64, 16 and a part") << Storage::f16 << 9 << 600 << 600 << false;
        QTest::newRow("no rows") << Storage::f16 << 0 << 20 << 20 << false;
        QTest::newRow("width 80, subnormals and infinity") << Storage::f16 << 11 << 80 << 80 << true;
        QTest::newRow("width 21, subnormals and infinity, bf16") << Storage::bf16 << 4 << 21 << 21 << true;
    }
    void weightedSumMatchesFloatLoop() {
        QFETCH(Storage, format);
        QFETCH(int, n);
        QFETCH(int, width);
        QFETCH(int, ldv);
        QFETCH(bool, edges);
        std::mt19937 random(uint32_t(n * 100 + width));
        auto v = randomHalves(format, std::size_t(n) * ldv, random);
        if (edges)
            addEdges(format, v, n, ldv, width);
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
                QVERIFY2(matches(out[std::size_t(i)], expected, magnitude, n),
                         qPrintable(QString("%1 path, column %2").arg(name(path)).arg(i)));
            }
        }
    }

    // A projection over a pool: many rows go to sgemm over a grid of tiles (by rows, by features or both,
    // whichever packs least; several a thread), few rows share out the features in groups of eight, and many rows of 16-bit
    // weights are widened first. Every shape gives the plain loop's result, bias, residual and GELU included.
    void linearMatchesPlainLoop_data() {
        QTest::addColumn<Storage>("format");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("out");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("accumulate");
        QTest::addColumn<bool>("gelu");
        QTest::newRow("many rows, wide W: more tiles across the features")
            << Storage::f32 << 200 << 640 << 24 << 4 << false << true;
        QTest::newRow("many rows, narrow W: tiles split the rows")
            << Storage::f32 << 300 << 70 << 50 << 3 << true << false;
        QTest::newRow("many rows, square W: tiles both ways") << Storage::f32 << 256 << 256 << 300 << 4 << false << false;
        QTest::newRow("many rows, one thread") << Storage::f32 << 40 << 90 << 31 << 1 << true << true;
        QTest::newRow("few rows, 37 features in groups of eight")
            << Storage::f16 << 3 << 37 << 77 << 4 << false << false;
        QTest::newRow("one token, 768 features over 8 threads")
            << Storage::f16 << 1 << 768 << 64 << 8 << true << false;
        QTest::newRow("one token, 203 features over 3 threads: shares end inside a group")
            << Storage::f16 << 1 << 203 << 50 << 3 << true << false;
        QTest::newRow("one token, bf16, fewer features than threads")
            << Storage::bf16 << 1 << 5 << 100 << 8 << false << true;
        QTest::newRow("many rows of f16 weights, widened first")
            << Storage::f16 << 40 << 100 << 33 << 2 << true << false;
    }
    void linearMatchesPlainLoop() {
        QFETCH(Storage, format);
        QFETCH(int, m);
        QFETCH(int, out);
        QFETCH(int, in);
        QFETCH(int, threads);
        QFETCH(bool, accumulate);
        QFETCH(bool, gelu);
        std::mt19937 random(uint32_t(m * 7 + out * 3 + in));
        auto weights = randomFloats(std::size_t(out) * in, random);
        std::vector<uint16_t> halves;
        if (format != Storage::f32) {
            halves = randomHalves(format, weights.size(), random);
            whisper::half::widen(Path::scalar, format, halves.data(), weights.data(), weights.size());
        }
        const auto bias = randomFloats(std::size_t(out), random);
        const auto x = randomFloats(std::size_t(m) * in, random);
        const auto start = randomFloats(std::size_t(m) * out, random);
        whisper::Linear w;
        w.out = out;
        w.in = in;
        w.bias = bias.data();
        w.storage = format;
        if (format == Storage::f32)
            w.weight = weights.data();
        else
            w.half = halves.data();
        whisper::ThreadPool pool(threads);
        auto y = start;
        if (accumulate)
            whisper::kernels::linearAdd(pool, x.data(), m, w, y.data());
        else
            whisper::kernels::linear(pool, x.data(), m, w, y.data(),
                                     gelu ? whisper::kernels::Activation::gelu : whisper::kernels::Activation::none);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < out; ++j) {
                double sum = bias[std::size_t(j)], magnitude = std::fabs(sum);
                for (int k = 0; k < in; ++k) {
                    const double term = double(x[std::size_t(i) * in + k]) * weights[std::size_t(j) * in + k];
                    sum += term;
                    magnitude += std::fabs(term);
                }
                double tolerance = 2 * sumBound(magnitude, in + 1);
                if (accumulate) {
                    sum += start[std::size_t(i) * out + j];
                    tolerance += 2 * sumBound(std::fabs(sum), 2);
                } else if (gelu) {
                    sum = 0.5 * sum * (1 + std::erf(sum / std::sqrt(2.0)));
                    tolerance += 1e-6 * std::max(1.0, std::fabs(sum));
                }
                const float got = y[std::size_t(i) * out + j];
                QVERIFY2(std::fabs(got - sum) <= tolerance,
                         qPrintable(QString("y[%1, %2] = %3, expected %4").arg(i).arg(j).arg(got).arg(sum)));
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
        QTest::newRow("bf16 keeps an fp32 subnormal") << Storage::bf16 << 0x1.2p-130f << 0x0009;
        QTest::newRow("bf16 fp32 subnormal tie rounds to even") << Storage::bf16 << 0x1.02p-127f << 0x0040;
        QTest::newRow("bf16 signalling NaN becomes quiet")
            << Storage::bf16 << std::bit_cast<float>(0xff800001u) << 0xffc0;
        QTest::newRow("f16 NaN keeps the top of its payload")
            << Storage::f16 << std::bit_cast<float>(0x7fa02000u) << 0x7f01;
    }
    void narrowRoundsToNearestEven() {
        QFETCH(Storage, format);
        QFETCH(float, value);
        QFETCH(int, bits);
        QCOMPARE(int(whisper::half::fromFloat(format, value)), bits);
        // 37 copies: the 8-, 16- and 32-wide loops and their tails all see the value.
        const std::vector<float> in(37, value);
        for (Path path : paths()) {
            std::vector<uint16_t> out(in.size());
            whisper::half::narrow(path, format, in.data(), out.data(), in.size());
            for (uint16_t h : out)
                QCOMPARE(int(h), bits);
        }
    }

    // A window's cross-attention keys go head by head: every element lands at its head's block, and one value
    // beyond f16's range puts the whole matrix in bf16 unless a format is asked for.
    // Keys may also be cut into blocks, each held transposed: a single query's scores over a block are then
    // rows of the block weighted by the query. The last block is shorter when the rows do not divide evenly.
    void narrowByHeadRegroupsRows_data() {
        QTest::addColumn<float>("outlier");
        QTest::addColumn<int>("asked"); // -1: none
        QTest::addColumn<Storage>("expected");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("blockRows"); // 0: rows as they are
        QTest::newRow("in f16's range") << 3.5f << -1 << Storage::f16 << 7 << 0;
        QTest::newRow("one value beyond it") << 70000.0f << -1 << Storage::bf16 << 7 << 0;
        QTest::newRow("bf16 asked for") << 3.5f << int(Storage::bf16) << Storage::bf16 << 7 << 0;
        QTest::newRow("blocks of 3 of 7 rows, transposed") << 3.5f << -1 << Storage::f16 << 7 << 3;
        QTest::newRow("one block longer than the rows") << 70000.0f << -1 << Storage::bf16 << 7 << 256;
        QTest::newRow("blocks of 4 of 8 rows, bf16 asked for") << 3.5f << int(Storage::bf16) << Storage::bf16 << 8 << 4;
    }
    void narrowByHeadRegroupsRows() {
        QFETCH(float, outlier);
        QFETCH(int, asked);
        QFETCH(Storage, expected);
        QFETCH(int, rows);
        QFETCH(int, blockRows);
        constexpr int heads = 3, hd = 5, d = heads * hd;
        std::mt19937 random(11);
        auto in = randomFloats(std::size_t(rows) * d, random);
        in[std::size_t(4) * d + 9] = outlier;
        std::vector<uint16_t> out(in.size(), 0xffff);
        whisper::ThreadPool pool(3);
        const auto format = asked < 0 ? std::nullopt : std::optional(Storage(asked));
        QCOMPARE(whisper::kernels::narrowByHead(pool, in.data(), rows, d, heads, out.data(), format, blockRows),
                 expected);
        for (int h = 0; h < heads; ++h)
            for (int r = 0; r < rows; ++r)
                for (int i = 0; i < hd; ++i) {
                    std::size_t at = (std::size_t(h) * rows + r) * hd + i;
                    if (blockRows > 0) {
                        const int first = r / blockRows * blockRows, n = std::min(blockRows, rows - first);
                        at = std::size_t(h) * rows * hd + std::size_t(first) * hd + std::size_t(i) * n +
                             std::size_t(r - first);
                    }
                    QCOMPARE(out[at], whisper::half::fromFloat(expected, in[std::size_t(r) * d + h * hd + i]));
                }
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
        // Every 50th value an fp32 subnormal, which only bf16 can keep.
        for (std::size_t i = 0; i < values.size(); i += 50)
            values[i] = std::ldexp(mantissa(random), -127 - int(i % 20));
        std::vector<uint16_t> scalar(values.size());
        whisper::half::narrow(Path::scalar, format, values.data(), scalar.data(), values.size());
        std::vector<float> back(values.size());
        whisper::half::widen(Path::scalar, format, scalar.data(), back.data(), back.size());
        const int fraction = format == Storage::f16 ? 10 : 7;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::isinf(back[i])) {
                QVERIFY(std::fabs(values[i]) >= 65520.0f);
                continue;
            }
            // Half an ulp of the value, or of the smallest subnormal below the normals.
            int e = 0;
            std::frexp(values[i], &e);
            e = std::max(e, format == Storage::f16 ? -13 : -125);
            QVERIFY2(std::fabs(back[i] - values[i]) <= std::ldexp(1.0f, e - fraction - 2),
                     qPrintable(QString::number(values[i], 'g', 9)));
        }
        for (Path path : paths()) {
            std::vector<uint16_t> narrowed(values.size());
            whisper::half::narrow(path, format, values.data(), narrowed.data(), values.size());
            QVERIFY2(narrowed == scalar, name(path));
            std::vector<float> wide(values.size());
            whisper::half::widen(path, format, narrowed.data(), wide.data(), wide.size());
            for (std::size_t i = 0; i < wide.size(); ++i)
                QCOMPARE(std::bit_cast<uint32_t>(wide[i]), std::bit_cast<uint32_t>(back[i]));
        }
    }

    // Whether a matrix can be rounded to f16 without turning finite values into infinities: 65520 is the first
    // magnitude that rounds past the largest f16; infinities and NaNs are carried as they are. The odd value
    // sits in the vector body or in the tail.
    void fitsF16AtTheEdgeOfTheRange_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("fits");
        QTest::newRow("65504, the largest f16") << 65504.0f << 5 << true;
        QTest::newRow("just below 65520") << std::nextafter(65520.0f, 0.0f) << 40 << true;
        QTest::newRow("65520") << 65520.0f << 40 << false;
        QTest::newRow("-65520, in the tail") << -65520.0f << 99 << false;
        QTest::newRow("the largest float") << std::numeric_limits<float>::max() << 0 << false;
        QTest::newRow("+inf") << std::numeric_limits<float>::infinity() << 17 << true;
        QTest::newRow("-inf, in the tail") << -std::numeric_limits<float>::infinity() << 98 << true;
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 64 << true;
    }
    void fitsF16AtTheEdgeOfTheRange() {
        QFETCH(float, value);
        QFETCH(int, at);
        QFETCH(bool, fits);
        std::mt19937 random(7);
        auto values = randomFloats(100, random);
        values[std::size_t(at)] = value;
        QCOMPARE(whisper::half::fitsF16(values.data(), values.size()), fits);
        QVERIFY(whisper::half::fitsF16(values.data(), std::size_t(at))); // everything before it fits
    }

    // The streamed blocks: from 2 MiB on they start on a 2 MiB boundary, so none of their large pages is split;
    // every byte asked for is there to write and read back, the last one included.
    void largeArraysStartOnLargePages_data() {
        QTest::addColumn<qulonglong>("elements");
        QTest::addColumn<bool>("large");
        QTest::newRow("nothing") << 0ull << false;
        QTest::newRow("one element") << 1ull << false;
        QTest::newRow("just under 2 MiB") << qulonglong((2 << 20) / 2 - 1) << false;
        QTest::newRow("2 MiB") << qulonglong((2 << 20) / 2) << true;
        QTest::newRow("5 MiB and a bit: the last page partly used") << qulonglong((5 << 20) / 2 + 3) << true;
    }
    void largeArraysStartOnLargePages() {
        QFETCH(qulonglong, elements);
        QFETCH(bool, large);
        auto block = whisper::largeArray<uint16_t>(elements);
        QVERIFY(block);
        if (large)
            QCOMPARE(reinterpret_cast<std::uintptr_t>(block.get()) % (2u << 20), 0u);
        for (std::size_t i = 0; i < elements; ++i)
            block[i] = uint16_t(i * 40503u);
        for (std::size_t i = 0; i < elements; i += 4093)
            QCOMPARE(block[i], uint16_t(i * 40503u));
        if (elements)
            QCOMPARE(block[elements - 1], uint16_t((elements - 1) * 40503u));
    }

    // The count of large pages: a block asked for in them counts in whole pages while it lives and not after;
    // the pages granted never exceed those asked for, and none is granted where the system gives none.
    void largePagesAreCounted_data() {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<qulonglong>("asked");
        QTest::newRow("below one page: ordinary memory") << qulonglong(1 << 20) << 0ull;
        QTest::newRow("one page") << qulonglong(2 << 20) << qulonglong(2 << 20);
        QTest::newRow("8 MiB and a bit: five pages") << qulonglong((8 << 20) + 1) << qulonglong(10 << 20);
    }
    void largePagesAreCounted() {
        QFETCH(qulonglong, bytes);
        QFETCH(qulonglong, asked);
        const auto before = whisper::largePages();
        {
            auto block = whisper::largeArray<char>(bytes);
            std::memset(block.get(), 1, bytes);
            const auto during = whisper::largePages();
            QCOMPARE(qulonglong(during.asked - before.asked), asked);
            QVERIFY(during.granted <= during.asked);
            if (whisper::largePageMode() == "never")
                QCOMPARE(during.granted, std::size_t(0));
        }
        QCOMPARE(whisper::largePages().asked, before.asked);
    }

    // Scratch memory given back is taken again by the next request it holds: one block serves a run of
    // requests that fit in it, a larger request replaces it, and every block made is written whole.
    void scratchIsReusedWhileItFits_data() {
        QTest::addColumn<QList<qulonglong>>("sizes");
        QTest::addColumn<qulonglong>("made");
        QTest::addColumn<qulonglong>("held");
        constexpr qulonglong mib = 1 << 20;
        QTest::newRow("the same size twice") << QList<qulonglong>{5 * mib, 5 * mib} << 1ull << 5 * mib;
        QTest::newRow("smaller: the kept block") << QList<qulonglong>{5 * mib, 3 * mib, 5 * mib} << 1ull << 5 * mib;
        QTest::newRow("larger: a new block, the small one freed")
            << QList<qulonglong>{3 * mib, 5 * mib, 3 * mib} << 2ull << 5 * mib;
        QTest::newRow("below a large page") << QList<qulonglong>{4096, 100, 4096} << 1ull << 4096ull;
    }
    void scratchIsReusedWhileItFits() {
        QFETCH(QList<qulonglong>, sizes);
        QFETCH(qulonglong, made);
        QFETCH(qulonglong, held);
        whisper::ScratchMemory scratch;
        void* first = nullptr;
        for (qulonglong size : sizes) {
            auto block = scratch.take(size);
            QVERIFY(block.size() >= size);
            std::memset(block.data(), 0x5a, size);
            if (!first)
                first = block.data();
            else if (made == 1)
                QCOMPARE(block.data(), first);
            QCOMPARE(scratch.heldBytes(), std::size_t(0));
        }
        QCOMPARE(qulonglong(scratch.blocksMade()), made);
        QCOMPARE(qulonglong(scratch.heldBytes()), held);
    }

    // Two users at once get two blocks, and both are kept after.
    void scratchInUseIsNotShared() {
        whisper::ScratchMemory scratch;
        {
            auto a = scratch.take(3 << 20);
            auto b = scratch.take(3 << 20);
            QVERIFY(a.data() != b.data());
            std::memset(a.data(), 1, a.size());
            std::memset(b.data(), 2, b.size());
            QCOMPARE(a.as<char>()[a.size() - 1], char(1));
            QCOMPARE(scratch.blocksMade(), std::size_t(2));
        }
        QCOMPARE(scratch.heldBytes(), std::size_t(6 << 20));
    }

    // Kept memory is freed once it has lain unused for the idle time, and with its cache; a block still in use
    // when its cache goes is freed when it is given back.
    void scratchIsFreedWhenIdleAndWithItsCache() {
        const auto before = whisper::largePages().asked;
        auto scratch = std::make_unique<whisper::ScratchMemory>(std::chrono::milliseconds(50));
        scratch->take(4 << 20);
        QCOMPARE(scratch->heldBytes(), std::size_t(4 << 20));
        QTRY_COMPARE_WITH_TIMEOUT(scratch->heldBytes(), std::size_t(0), 5000);
        QCOMPARE(whisper::largePages().asked, before);
        scratch->take(4 << 20);
        QCOMPARE(scratch->blocksMade(), std::size_t(2));

        scratch = std::make_unique<whisper::ScratchMemory>();
        QCOMPARE(whisper::largePages().asked, before);
        auto kept = scratch->take(4 << 20);
        auto inUse = scratch->take(6 << 20);
        kept = {};
        QCOMPARE(whisper::largePages().asked - before, std::size_t(10 << 20));
        scratch.reset();
        QCOMPARE(whisper::largePages().asked - before, std::size_t(6 << 20));
        inUse = {};
        QCOMPARE(whisper::largePages().asked, before);
    }
};

QTEST_GUILESS_MAIN(TestWhisperHalf)
#include "tst_whisper_half.moc"
