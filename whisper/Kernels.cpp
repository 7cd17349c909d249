#include "whisper/Kernels.h"

#include "whisper/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <cblas.h>

namespace whisper::kernels {

namespace {

// Vectorisable exp: 2^n * p(r) with |r| <= ln2/2, relative error about 2e-7.
[[gnu::always_inline]] inline float expInline(float x) {
    x = x < -87.0f ? -87.0f : x;
    x = x > 88.0f ? 88.0f : x;
    // Adding 1.5 * 2^23 rounds to the nearest integer without a rounding instruction, so this vectorises on
    // every x86-64.
    constexpr float shifter = 12582912.0f;
    const float n = (x * 1.44269504088896341f + shifter) - shifter;
    const float r = x - n * 0.693145751953125f - n * 1.428606765330187045e-06f;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;
    const int32_t bits = (static_cast<int32_t>(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

// Exact GELU, 0.5 x (1 + erf(x / sqrt 2)), with erf from Abramowitz and Stegun 7.1.26 (error below 1.5e-7).
[[gnu::always_inline]] inline float geluInline(float x) {
    const float z = x * 0.70710678118654752f;
    const float a = std::fabs(z);
    const float t = 1.0f / (1.0f + 0.3275911f * a);
    float poly = 1.061405429f;
    poly = poly * t - 1.453152027f;
    poly = poly * t + 1.421413741f;
    poly = poly * t - 0.284496736f;
    poly = poly * t + 0.254829592f;
    const float e = 1.0f - poly * t * expInline(-a * a);
    const float erf = std::copysign(e, z);
    return 0.5f * x * (1.0f + erf);
}

constexpr int rowsPerChunk = 32;

// Adds the bias and applies the activation to `rows` x `cols` of y, whose rows are `stride` floats apart. The
// bias goes after the product for linearAdd too: y + x W^T + b is the same sum.
void finish(float* y, int rows, int cols, int stride, const float* bias, Activation activation) {
    for (int r = 0; r < rows; ++r) {
        float* row = y + std::size_t(r) * stride;
        if (bias)
            for (int j = 0; j < cols; ++j)
                row[j] += bias[j];
        if (activation == Activation::gelu)
            geluRows(row, std::size_t(cols));
    }
}

// Rows of x up to which 16-bit weights are widened inside the product; past it they are widened once and the
// product runs on sgemm.
constexpr int halfDirectRows = 16;

bool manyRows(ThreadPool& pool, int m) {
    return m >= pool.threads() * rowsPerChunk / 2;
}

// Tiles of a product over many rows per thread: claimed as threads come free, so a thread that lost its core
// for a while holds up one small tile, not a whole share.
constexpr int tilesPerThread = 3;

// Many rows: sgemm over a grid of tiles, rows of x by output features. Every tile packs its block of W and its
// block of x before multiplying, so the grid is the one that packs the fewest elements: splitting by rows
// alone made every thread pack all of W.
void productByTiles(ThreadPool& pool, const float* x, int m, const Product& p) {
    const Linear& w = *p.w;
    const int n = w.out, k = w.in;
    const int threads = pool.threads();
    const int tiles = std::max(1, std::min(threads == 1 ? 1 : threads * tilesPerThread, m / (rowsPerChunk / 2)));
    int rowParts = tiles, columnParts = 1;
    double leastPacked = INFINITY;
    for (int r = 1; r <= tiles; ++r) {
        if (tiles % r != 0 || n / (tiles / r) < 64)
            continue;
        const double packed = double(r) * n * k + double(tiles / r) * m * k;
        if (packed < leastPacked) {
            leastPacked = packed;
            rowParts = r;
            columnParts = tiles / r;
        }
    }
    pool.parallelFor(
        std::size_t(tiles),
        [&](std::size_t t0, std::size_t t1) {
            for (std::size_t t = t0; t < t1; ++t) {
                const int i = int(t) / columnParts, j = int(t) % columnParts;
                const int r0 = int(std::size_t(m) * i / rowParts), r1 = int(std::size_t(m) * (i + 1) / rowParts);
                const int c0 = int(std::size_t(n) * j / columnParts),
                          c1 = int(std::size_t(n) * (j + 1) / columnParts);
                float* out = p.y + std::size_t(r0) * n + c0;
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, r1 - r0, c1 - c0, k, 1.0f,
                            x + std::size_t(r0) * k, k, w.weight + std::size_t(c0) * k, k,
                            p.accumulate ? 1.0f : 0.0f, out, n);
                finish(out, r1 - r0, c1 - c0, n, w.bias ? w.bias + c0 : nullptr, p.activation);
            }
        },
        std::size_t(tiles));
}

// Output features [f0, f1) of one product.
void productFeatures(const float* x, int m, const Product& p, int f0, int f1) {
    const Linear& w = *p.w;
    const int n = w.out, k = w.in, cols = f1 - f0;
    float* y = p.y + f0;
    if (w.storage != Storage::f32)
        half::product(half::bestPath(), w.storage, x, m, k, w.half + std::size_t(f0) * k, cols, k, k, y, n,
                      p.accumulate);
    else if (m == 1)
        cblas_sgemv(CblasRowMajor, CblasNoTrans, cols, k, 1.0f, w.weight + std::size_t(f0) * k, k, x, 1,
                    p.accumulate ? 1.0f : 0.0f, y, 1);
    else
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, cols, k, 1.0f, x, k,
                    w.weight + std::size_t(f0) * k, k, p.accumulate ? 1.0f : 0.0f, y, n);
    finish(y, m, cols, n, w.bias ? w.bias + f0 : nullptr, p.activation);
}

// Features are shared out in groups of this many: the 16-bit kernels take rows eight at a time, and a chunk
// that ended inside a group left its last rows to a far slower one-row loop.
constexpr std::size_t featureGroup = 8;

// Few rows: the output features of all products are shared out, so each thread streams its own part of
// every W once. Chunks are small and claimed as threads come free, which evens out a busy core.
void productsByFeatures(ThreadPool& pool, const float* x, int m, std::span<const Product> products) {
    auto groups = [](const Product& p) { return (std::size_t(p.w->out) + featureGroup - 1) / featureGroup; };
    std::size_t total = 0;
    for (const auto& p : products)
        total += groups(p);
    const std::size_t chunks = std::min<std::size_t>(std::size_t(pool.threads()) * 8, total / 2 + 1);
    pool.parallelFor(
        total,
        [&](std::size_t g0, std::size_t g1) {
            std::size_t first = 0;
            for (const auto& p : products) {
                const std::size_t last = first + groups(p);
                const std::size_t b = std::max(g0, first), e = std::min(g1, last);
                if (b < e)
                    productFeatures(x, m, p, int((b - first) * featureGroup),
                                    int(std::min((e - first) * featureGroup, std::size_t(p.w->out))));
                first = last;
            }
        },
        chunks);
}

void project(ThreadPool& pool, const float* x, int m, std::span<const Product> products) {
    std::vector<Product> byFeatures;
    for (const auto& p : products) {
        if (p.w->storage != Storage::f32 && m > halfDirectRows) {
            // Many rows (the cross-attention keys of a window, a long prompt): the widening is repaid many
            // times over by sgemm, and lives only for this call.
            const Linear& w = *p.w;
            const std::size_t k = std::size_t(w.in);
            std::unique_ptr<float[]> wide(new float[std::size_t(w.out) * k]);
            pool.parallelFor(std::size_t(w.out), [&](std::size_t r0, std::size_t r1) {
                half::widen(half::bestPath(), w.storage, w.half + r0 * k, wide.get() + r0 * k, (r1 - r0) * k);
            });
            Linear full = w;
            full.weight = wide.get();
            full.half = nullptr;
            full.storage = Storage::f32;
            Product widened = p;
            widened.w = &full;
            project(pool, x, m, std::span(&widened, 1));
        } else if (p.w->storage == Storage::f32 && manyRows(pool, m)) {
            productByTiles(pool, x, m, p);
        } else {
            byFeatures.push_back(p);
        }
    }
    if (!byFeatures.empty())
        productsByFeatures(pool, x, m, byFeatures);
}

} // namespace

float expApprox(float x) {
    return expInline(x);
}

// The element-wise loops are most of the non-matrix time: built for wider vector units too, picked at load.
// The clones are named by instruction set, not by processor: an "arch=" clone is chosen only on that maker's
// processor of that name, so every AMD processor ran the plain SSE2 copy. None enables FMA, so every copy
// rounds alike.
#define WHISPER_VECTOR_CLONES __attribute__((target_clones("default", "avx2", "avx512f")))

WHISPER_VECTOR_CLONES
void geluRows(float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        x[i] = geluInline(x[i]);
}

// Reductions run in 16 independent lanes: the compiler may not reorder float sums or maxima on its own.
constexpr int lanes = 16;

WHISPER_VECTOR_CLONES
static float rowMax(const float* row, int n) {
    float lane[lanes];
    for (float& l : lane)
        l = -INFINITY;
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int k = 0; k < lanes; ++k)
            lane[k] = row[i + k] > lane[k] ? row[i + k] : lane[k];
    float max = -INFINITY;
    for (; i < n; ++i)
        max = row[i] > max ? row[i] : max;
    for (float l : lane)
        max = l > max ? l : max;
    return max;
}

// row[i] = exp(row[i] - shift), summed as it is written: one pass over the row instead of two.
WHISPER_VECTOR_CLONES
static float expShiftedInPlace(float* row, int n, float shift) {
    float lane[lanes] = {};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int k = 0; k < lanes; ++k) {
            const float e = expInline(row[i + k] - shift);
            row[i + k] = e;
            lane[k] += e;
        }
    float sum = 0.0f;
    for (; i < n; ++i) {
        row[i] = expInline(row[i] - shift);
        sum += row[i];
    }
    for (float l : lane)
        sum += l;
    return sum;
}

WHISPER_VECTOR_CLONES
static double expShiftedSum(const float* row, int n, float shift) {
    double lane[lanes] = {};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int k = 0; k < lanes; ++k)
            lane[k] += double(expInline(row[i + k] - shift));
    double sum = 0;
    for (; i < n; ++i)
        sum += double(expInline(row[i] - shift));
    for (double l : lane)
        sum += l;
    return sum;
}

double logSumExp(const float* row, int n) {
    const float peak = rowMax(row, n);
    if (peak == -INFINITY)
        return -INFINITY;
    return double(peak) + std::log(expShiftedSum(row, n, peak));
}

float expShiftedRow(float* row, int n, float* sum) {
    const float peak = rowMax(row, n);
    *sum = expShiftedInPlace(row, n, peak);
    return peak;
}

void linear(ThreadPool& pool, const float* x, int m, const Linear& w, float* y, Activation activation) {
    const Product p{&w, y, activation, false};
    project(pool, x, m, std::span(&p, 1));
}

void linearAdd(ThreadPool& pool, const float* x, int m, const Linear& w, float* y) {
    const Product p{&w, y, Activation::none, true};
    project(pool, x, m, std::span(&p, 1));
}

void linearMany(ThreadPool& pool, const float* x, int m, std::span<const Product> products) {
    project(pool, x, m, products);
}

namespace {

// f16 unless a value lies beyond its range.
Storage formatFor(ThreadPool& pool, const float* in, std::size_t n) {
    std::atomic<bool> fits = true;
    pool.parallelFor(n, [&](std::size_t i0, std::size_t i1) {
        if (!half::fitsF16(in + i0, i1 - i0))
            fits = false;
    });
    return fits ? Storage::f16 : Storage::bf16;
}

} // namespace

Storage narrowByHead(ThreadPool& pool, const float* in, int rows, int d, int heads, uint16_t* out,
                     std::optional<Storage> format, int blockRows) {
    const Storage to = format ? *format : formatFor(pool, in, std::size_t(rows) * d);
    const std::size_t hd = std::size_t(d / heads);
    if (blockRows <= 0) {
        pool.parallelFor(std::size_t(rows), [&](std::size_t r0, std::size_t r1) {
            for (std::size_t r = r0; r < r1; ++r)
                for (std::size_t h = 0; h < std::size_t(heads); ++h)
                    half::narrow(half::bestPath(), to, in + r * d + h * hd, out + (h * rows + r) * hd, hd);
        });
        return to;
    }
    // One task a block of one head: gathered transposed in fp32, then narrowed a row of the block at a time.
    const std::size_t blocks = (std::size_t(rows) + blockRows - 1) / blockRows;
    pool.parallelFor(std::size_t(heads) * blocks, [&](std::size_t t0, std::size_t t1) {
        std::vector<float> column;
        for (std::size_t t = t0; t < t1; ++t) {
            const std::size_t h = t / blocks, first = (t % blocks) * blockRows;
            const std::size_t n = std::min<std::size_t>(blockRows, rows - first);
            uint16_t* block = out + h * rows * hd + first * hd;
            column.resize(n);
            for (std::size_t i = 0; i < hd; ++i) {
                for (std::size_t j = 0; j < n; ++j)
                    column[j] = in[(first + j) * d + h * hd + i];
                half::narrow(half::bestPath(), to, column.data(), block + i * n, n);
            }
        }
    });
    return to;
}

void matrixRow(const Linear& w, int r, float* out) {
    const std::size_t k = std::size_t(w.in);
    if (w.storage == Storage::f32)
        std::memcpy(out, w.weight + std::size_t(r) * k, k * sizeof(float));
    else
        half::widen(half::bestPath(), w.storage, w.half + std::size_t(r) * k, out, k);
}

// One row of a layer normalisation. The sums are in double, in independent lanes so they vectorise.
WHISPER_VECTOR_CLONES
static void normaliseRow(const float* in, int d, const float* weight, const float* bias, float* out) {
    double lane[lanes] = {};
    int i = 0;
    for (; i + lanes <= d; i += lanes)
        for (int k = 0; k < lanes; ++k)
            lane[k] += in[i + k];
    double sum = 0.0;
    for (; i < d; ++i)
        sum += in[i];
    for (double l : lane)
        sum += l;
    const float mean = static_cast<float>(sum / d);
    double sqLane[lanes] = {};
    i = 0;
    for (; i + lanes <= d; i += lanes)
        for (int k = 0; k < lanes; ++k) {
            const float c = in[i + k] - mean;
            sqLane[k] += double(c) * c;
        }
    double sq = 0.0;
    for (; i < d; ++i) {
        const float c = in[i] - mean;
        sq += double(c) * c;
    }
    for (double l : sqLane)
        sq += l;
    const float inv = 1.0f / std::sqrt(static_cast<float>(sq / d) + 1e-5f);
    for (i = 0; i < d; ++i)
        out[i] = (in[i] - mean) * inv * weight[i] + bias[i];
}

void layerNorm(ThreadPool& pool, const float* x, int m, int d, const LayerNorm& norm, float* y) {
    auto rows = [&](std::size_t r0, std::size_t r1) {
        for (std::size_t r = r0; r < r1; ++r)
            normaliseRow(x + r * d, d, norm.weight, norm.bias, y + r * d);
    };
    if (m < 8)
        rows(0, static_cast<std::size_t>(m));
    else
        pool.parallelFor(static_cast<std::size_t>(m), rows, std::size_t(pool.threads()) * tilesPerThread);
}

} // namespace whisper::kernels
