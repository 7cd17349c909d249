#include "whisper/Attention.h"
#include "whisper/HalfPrecision.h"
#include "whisper/Parallel.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using whisper::half::Path;

Q_DECLARE_METATYPE(whisper::half::Path)

namespace {

// How the queries and keys are drawn. Integers keep every score exact in fp32 in any order of summation
// when the scale is a power of two, so the two paths differ only in their exps and sums.
enum class Scores {
    random,   // normal floats
    integers, // small integers
    large,    // integers up to 40: scores in the thousands, a softmax close to one-hot
    rising,   // every block of keys raises the peak, so earlier blocks are rescaled again and again
    negative, // all scores near -800 and more: the first peak is far below zero
    early,    // the peak in the first few keys, every later score about 1600 below it
};

struct Case {
    std::vector<float> q, k, v;
    bool exact = false;
};

Case makeCase(Scores scores, int queries, int keys, int d, int heads, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const int spread = scores == Scores::large ? 40 : 3;
    std::uniform_int_distribution<int> integer(-spread, spread);
    Case c;
    c.q.resize(std::size_t(queries) * d);
    c.k.resize(std::size_t(keys) * d);
    c.v.resize(std::size_t(keys) * d);
    for (auto* m : {&c.q, &c.k})
        for (float& x : *m)
            x = scores == Scores::random ? normal(random) : float(integer(random));
    for (float& x : c.v)
        x = normal(random);
    const int hd = d / heads;
    // The first element of every head decides the peak's place for the shaped cases.
    for (int h = 0; h < heads; ++h) {
        const std::size_t col = std::size_t(h) * hd;
        for (int i = 0; i < queries && scores >= Scores::rising; ++i)
            c.q[std::size_t(i) * d + col] = scores == Scores::rising ? 1.0f : 64.0f;
        for (int j = 0; j < keys && scores >= Scores::rising; ++j)
            c.k[std::size_t(j) * d + col] = scores == Scores::rising    ? float(j)
                                            : scores == Scores::negative ? -100.0f
                                            : j < 5                      ? 100.0f
                                                                         : -100.0f;
    }
    int exponent = 0;
    c.exact = scores != Scores::random && std::frexp(1.0 / std::sqrt(double(hd)), &exponent) == 0.5;
    return c;
}

// The largest Euclidean norm of one head's rows of a row-major [rows, d] matrix.
double largestNorm(const std::vector<float>& m, int rows, int d, int col, int hd) {
    double largest = 0;
    for (int r = 0; r < rows; ++r) {
        double sum = 0;
        for (int x = 0; x < hd; ++x)
            sum += double(m[std::size_t(r) * d + col + x]) * m[std::size_t(r) * d + col + x];
        largest = std::max(largest, sum);
    }
    return std::sqrt(largest);
}

// Bound on the difference of two fp32 evaluations of one attention output: each is a ratio of two sums of
// `keys` terms (so two reorderings of each), the exps agree to about 5e-7, and unless the scores are exact
// their products of hd terms may differ by a reordering, which the exp turns into a relative error. A score's
// sum of |q k| terms is at most the product of the two rows' norms.
double tolerance(const Case& c, int queries, int keys, int d, int heads) {
    const int hd = d / heads;
    const double eps = std::ldexp(1.0, -24), scale = 1.0 / std::sqrt(double(hd));
    double scoreError = 0;
    if (!c.exact)
        for (int h = 0; h < heads; ++h) {
            const double magnitude =
                largestNorm(c.q, queries, d, h * hd, hd) * largestNorm(c.k, keys, d, h * hd, hd);
            scoreError = std::max(scoreError, 2.0 * (hd + 2) * eps * magnitude * scale);
        }
    double values = 0;
    for (float x : c.v)
        values = std::max(values, double(std::fabs(x)));
    return 2.0 * values * (4.0 * (keys + 1) * eps + 1e-6 + 2.0 * scoreError);
}

const char* name(Path p) {
    return whisper::half::pathName(p);
}

} // namespace

class TestWhisperAttention : public QObject {
    Q_OBJECT
private slots:
    // The fused kernel against the sgemm path on every vector path this processor runs: queries and keys
    // that are not multiples of the blocks, a single key, heads of 16 to 128, the encoder's 1500 x 1500, and
    // scores that move the running peak (rising through every block, far below zero, or all but a few far
    // below the first block's).
    void fusedMatchesSgemmPath_data() {
        QTest::addColumn<Path>("path");
        QTest::addColumn<int>("queries");
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("heads");
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("scores");
        struct Shape {
            const char* name;
            int queries, keys, d, heads, threads;
            Scores scores;
        };
        const Shape shapes[] = {
            {"one key", 5, 1, 64, 4, 1, Scores::random},
            {"ragged queries and keys", 13, 70, 128, 2, 1, Scores::integers},
            {"ragged over three threads", 101, 131, 128, 2, 3, Scores::random},
            {"heads of 32", 50, 100, 64, 2, 2, Scores::random},
            {"heads of 128", 49, 65, 256, 2, 2, Scores::random},
            {"heads of 16, 1500 keys", 30, 1500, 64, 4, 4, Scores::integers},
            {"encoder's shape", 1500, 1500, 768, 12, 4, Scores::random},
            {"large scores", 60, 700, 128, 2, 2, Scores::large},
            {"peak rising through every block", 97, 1500, 128, 2, 2, Scores::rising},
            {"very negative scores", 60, 300, 128, 2, 2, Scores::negative},
            {"peak in the first keys only", 60, 300, 128, 2, 2, Scores::early},
        };
        for (Path path : {Path::avx2, Path::avx512})
            for (const auto& s : shapes)
                QTest::addRow("%s, %s", s.name, name(path))
                    << path << s.queries << s.keys << s.d << s.heads << s.threads << int(s.scores);
    }
    void fusedMatchesSgemmPath() {
        QFETCH(Path, path);
        QFETCH(int, queries);
        QFETCH(int, keys);
        QFETCH(int, d);
        QFETCH(int, heads);
        QFETCH(int, threads);
        QFETCH(int, scores);
        if (!whisper::half::canRun(path, whisper::half::cpuFeatures()))
            QSKIP(qPrintable(QString("this processor cannot run the %1 path").arg(name(path))));
        QVERIFY(whisper::attention::fusedRuns(path, d, heads));
        const Case c = makeCase(Scores(scores), queries, keys, d, heads, unsigned(queries * 31 + keys));
        whisper::ThreadPool pool(threads);
        std::vector<float> plain(std::size_t(queries) * d), fused(plain.size(), NAN);
        std::vector<float> work(whisper::attention::workFloats(keys, d, heads), NAN);
        whisper::attention::full(pool, c.q.data(), queries, c.k.data(), c.v.data(), keys, d, heads, plain.data());
        whisper::attention::fused(pool, path, c.q.data(), queries, c.k.data(), c.v.data(), keys, d, heads,
                                  fused.data(), work.data());
        const double bound = tolerance(c, queries, keys, d, heads);
        double worst = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const double difference = std::isfinite(fused[i]) ? std::fabs(double(fused[i]) - plain[i]) : INFINITY;
            if (!(difference <= worst)) {
                worst = difference;
                at = i;
            }
        }
        QVERIFY2(worst <= bound, qPrintable(QString("query %1, element %2: %3 against %4 (bound %5)")
                                                .arg(at / d)
                                                .arg(at % d)
                                                .arg(fused[at])
                                                .arg(plain[at])
                                                .arg(bound)));
    }

    // Where the fused kernel cannot run (no vector path, heads whose width is not a multiple of 16 or wider
    // than 128) the choice falls back on the sgemm path, and gives its very bits.
    void fallsBackWhereFusedCannotRun_data() {
        QTest::addColumn<Path>("path");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("heads");
        QTest::addColumn<bool>("shapeFits");
        QTest::newRow("plain path") << Path::scalar << 128 << 2 << true;
        QTest::newRow("heads of 24") << Path::avx2 << 72 << 3 << false;
        QTest::newRow("heads of 8") << Path::avx512 << 64 << 8 << false;
        QTest::newRow("heads of 256") << Path::avx512 << 512 << 2 << false;
        QTest::newRow("heads of 64 on AVX2") << Path::avx2 << 128 << 2 << true;
        QTest::newRow("heads of 64 on AVX-512") << Path::avx512 << 128 << 2 << true;
        QTest::newRow("heads of 64 on AVX-512 with BF16") << Path::avx512bf16 << 128 << 2 << true;
    }
    void fallsBackWhereFusedCannotRun() {
        QFETCH(Path, path);
        QFETCH(int, d);
        QFETCH(int, heads);
        QFETCH(bool, shapeFits);
        const bool runnable = path != Path::scalar && whisper::half::canRun(path, whisper::half::cpuFeatures());
        QCOMPARE(whisper::attention::fusedRuns(path, d, heads), shapeFits && runnable);
        if (shapeFits)
            return;
        constexpr int queries = 20, keys = 90;
        const Case c = makeCase(Scores::random, queries, keys, d, heads, 5);
        whisper::ThreadPool pool(2);
        std::vector<float> plain(std::size_t(queries) * d), chosen(plain.size(), NAN);
        whisper::attention::full(pool, c.q.data(), queries, c.k.data(), c.v.data(), keys, d, heads, plain.data());
        // No work memory: the fallback must not touch it.
        whisper::attention::unmasked(pool, c.q.data(), queries, c.k.data(), c.v.data(), keys, d, heads,
                                     chosen.data(), nullptr);
        QCOMPARE(chosen, plain);
    }
};

QTEST_GUILESS_MAIN(TestWhisperAttention)
#include "tst_whisper_attention.moc"
