/*
 * Computes multi-head softmax attention by one of three routes. full passes a single query to
 * oneQuery, which scores blocks of keys and merges their partial softmaxes; several queries go
 * through matrix products, one head and block of queries at a time. unmasked prefers fused for
 * several queries where a vector kernel runs; fused repacks keys and values into the caller's work
 * buffer, then calls that kernel. Tasks write separate stretches of the output, so they need no
 * lock.
 */
#include "whisper/Attention.h"

#include "whisper/AttentionTile.h"
#include "whisper/Kernels.h"
#include "whisper/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cblas.h>

namespace whisper::attention {

// The vector kernels (AttentionAvx2.cpp, AttentionAvx512.cpp); only called once the processor was found to have
// what they use.
void attendRowsAvx2(const float* q, int ldq, int rows, const float* kT, const float* v, int keys, int hd,
                    float* out, int ldo);
void attendRowsAvx512(const float* q, int ldq, int rows, const float* kT, const float* v, int keys, int hd,
                      float* out, int ldo);

namespace {

// Bounds the scores a task holds to 256 rows of one head, however many queries there are.
constexpr int queryBlock = 256;
// Must stay the block size the keysByBlock keys were stored with, since stored blocks are located
// and measured by it.
constexpr int keyBlock = keysPerBlock;

// One query (a decoding step). Each task scores one block of one head's keys and keeps its softmax
// unnormalised, with its peak and sum; the blocks are merged after. Splitting the keys shares the 1500
// cross-attention keys of a window among all threads, where a split by heads alone leaves threads idle.
void oneQuery(ThreadPool& pool, const float* q, const KeysValues& kv, int keys, int d, int heads,
              float* out) {
    const int hd = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
    const bool half = kv.storage != Storage::f32;
    std::vector<float> scaled;
    if (half) {
        // The 16-bit product has no scale factor of its own: scale the query instead.
        scaled.assign(q, q + d);
        for (float& value : scaled)
            value *= scale;
    }
    const auto path = half::bestPath();
    // Rounded up: 1500 keys make six blocks, five of 256 keys and a last one of 220.
    const int blocks = (keys + keyBlock - 1) / keyBlock;
    const std::size_t tasks = std::size_t(heads) * blocks;
    const std::size_t stride = std::size_t(hd) + 2; // peak, sum, then the weighted values
    // Each task fills its own stretch of `stride` floats, so the threads share this without a
    // lock.
    std::vector<float> partial(tasks * stride);
    pool.parallelFor(
        tasks,
        [&](std::size_t t0, std::size_t t1) {
            float scores[keyBlock];
            for (std::size_t t = t0; t < t1; ++t) {
                // Tasks go through all blocks of a head before the next head: with six blocks,
                // task 8 is head 1, block 2, whose first key is 512.
                const std::size_t col = (t / blocks) * hd;
                const int first = int(t % blocks) * keyBlock;
                const int n = std::min(keyBlock, keys - first);
                const std::size_t offset = std::size_t(first) * d + col;
                // Held head by head, the blocks before this one fill first * hd elements whether
                // transposed or not, so one offset serves both layouts.
                const std::size_t halfOffset =
                    kv.headStride ? (t / blocks) * kv.headStride + std::size_t(first) * hd : offset;
                const int ld = kv.headStride ? hd : d;
                if (half && kv.keysByBlock)
                    half::weightedSum(path, kv.storage, scaled.data() + col, hd, kv.halfK + halfOffset, n, n,
                                      scores);
                else if (half)
                    half::product(path, kv.storage, scaled.data() + col, 1, hd, kv.halfK + halfOffset, n, hd,
                                  ld, scores, 1, false);
                else
                    cblas_sgemv(CblasRowMajor, CblasNoTrans, n, hd, scale, kv.k + offset, d, q + col, 1, 0.0f,
                                scores, 1);
                float* part = partial.data() + t * stride;
                // The scores become exp(score - peak) with the peak of this block alone, so the
                // largest is 1 and none overflows. The merge below needs that peak to make blocks
                // comparable.
                part[0] = kernels::expShiftedRow(scores, n, &part[1]);
                if (half)
                    half::weightedSum(path, kv.storage, scores, n, kv.halfV + halfOffset, hd, ld, part + 2);
                else
                    cblas_sgemv(CblasRowMajor, CblasTrans, n, hd, 1.0f, kv.v + offset, d, scores, 1, 0.0f,
                                part + 2, 1);
            }
        },
        tasks);
    for (int head = 0; head < heads; ++head) {
        const float* parts = partial.data() + std::size_t(head) * blocks * stride;
        float peak = -INFINITY;
        for (int b = 0; b < blocks; ++b)
            peak = std::max(peak, parts[b * stride]);
        float* result = out + std::size_t(head) * hd;
        std::fill(result, result + hd, 0.0f);
        float total = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            const float* part = parts + b * stride;
            // Rescales the block from its own peak to the head's. With block peaks 5 and 3 the
            // second weighs exp(-2), about 0.135; sums of 4 and 2 then give a total near 4.27. The
            // exponent is never above 0, so the weight cannot overflow.
            const float weight = std::exp(part[0] - peak);
            total += weight * part[1];
            for (int i = 0; i < hd; ++i)
                result[i] += weight * part[2 + i];
        }
        // Dividing by the merged total completes the softmax over all blocks at once.
        for (int i = 0; i < hd; ++i)
            result[i] /= total;
    }
}

} // namespace

void full(ThreadPool& pool, const float* q, int queries, const float* k, const float* v, int keys, int d,
          int heads, float* out, int causalOffset) {
    KeysValues kv;
    kv.k = k;
    kv.v = v;
    full(pool, q, queries, kv, keys, d, heads, out, causalOffset);
}

void full(ThreadPool& pool, const float* q, int queries, const KeysValues& kv, int keys, int d, int heads,
          float* out, int causalOffset) {
    if (queries == 1) {
        // The only query is query 0, so the mask is just a shorter key count: causalOffset 10
        // leaves at most eleven keys, 0 to 10.
        oneQuery(pool, q, kv, causalOffset < 0 ? keys : std::min(keys, causalOffset + 1), d, heads, out);
        return;
    }
    const bool half = kv.storage != Storage::f32;
    const int hd = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
    const int blocks = (queries + queryBlock - 1) / queryBlock;
    const std::size_t tasks = std::size_t(heads) * blocks;
    pool.parallelFor(
        tasks,
        [&](std::size_t t0, std::size_t t1) {
            // Scratch reused across calls on the same thread; one block is at most 128 x keys floats.
            thread_local std::vector<float> scores, wideK, wideV, sums;
            // Room for a full block of queries against all keys; the rows are then packed
            // `visible` apart, which may use less of it.
            scores.resize(std::size_t(std::min(queries, queryBlock)) * keys);
            for (std::size_t t = t0; t < t1; ++t) {
                const int head = int(t / blocks);
                const int q0 = int(t % blocks) * queryBlock;
                const int rows = std::min(queryBlock, queries - q0);
                // The keys seen by the block's last query, which sees furthest. With 300 queries,
                // 300 keys and causalOffset 0, the second block has q0 256 and 44 rows, so it
                // needs all 300 columns; the first needs only 256.
                const int visible = causalOffset < 0 ? keys : std::min(keys, causalOffset + q0 + rows);
                const std::size_t col = std::size_t(head) * hd;
                const float* query = q + std::size_t(q0) * d + col;
                float* result = out + std::size_t(q0) * d + col;
                const float* k = half ? nullptr : kv.k + col;
                const float* v = half ? nullptr : kv.v + col;
                int ld = d, ldk = d;
                CBLAS_TRANSPOSE keysAs = CblasTrans; // keys as rows
                if (half) {
                    // Several queries (a prompt): widen this head's keys and values once for sgemm.
                    wideK.resize(std::size_t(visible) * hd);
                    wideV.resize(std::size_t(visible) * hd);
                    for (int r = 0; r < visible; ++r) {
                        const std::size_t from = kv.headStride
                                                     ? std::size_t(head) * kv.headStride + std::size_t(r) * hd
                                                     : std::size_t(r) * d + col;
                        const std::size_t to = std::size_t(r) * hd;
                        // Transposed keys do not lie in rows of hd, so only the values are widened
                        // here and the keys follow block by block.
                        if (!kv.keysByBlock)
                            half::widen(half::bestPath(), kv.storage, kv.halfK + from, wideK.data() + to, hd);
                        half::widen(half::bestPath(), kv.storage, kv.halfV + from, wideV.data() + to, hd);
                    }
                    ld = ldk = hd;
                    if (kv.keysByBlock) {
                        // Blocks of transposed keys make one [hd, visible] matrix.
                        for (int first = 0; first < visible; first += keyBlock) {
                            // `n` is the block's stored row length, `used` the part wanted here.
                            // The last block may be short, and its rows then lie n apart, not 256.
                            const int n = std::min(keyBlock, keys - first), used = std::min(n, visible - first);
                            const uint16_t* block =
                                kv.halfK + std::size_t(head) * kv.headStride + std::size_t(first) * hd;
                            // Component i of the block's keys goes into row i from column `first`,
                            // so the blocks end up side by side.
                            for (int i = 0; i < hd; ++i)
                                half::widen(half::bestPath(), kv.storage, block + std::size_t(i) * n,
                                            wideK.data() + std::size_t(i) * visible + first, std::size_t(used));
                        }
                        // The matrix already has the shape the product needs, so sgemm must not
                        // transpose it, and its rows are `visible` apart.
                        keysAs = CblasNoTrans;
                        ldk = visible;
                    }
                    k = wideK.data();
                    v = wideV.data();
                }
                cblas_sgemm(CblasRowMajor, CblasNoTrans, keysAs, rows, visible, hd, scale, query, d, k, ldk,
                            0.0f, scores.data(), visible);
                // The softmax is left unnormalised; its sums divide the 64 values of each result row instead of
                // the keys' many scores.
                sums.resize(std::size_t(rows));
                for (int r = 0; r < rows; ++r) {
                    float* row = scores.data() + std::size_t(r) * visible;
                    // Within a block the mask still differs by row: with causalOffset 0, q0 256
                    // and 300 keys, row 0 sees 257 keys and row 43 all 300.
                    const int seen =
                        causalOffset < 0 ? visible : std::min(visible, causalOffset + q0 + r + 1);
                    kernels::expShiftedRow(row, seen, &sums[std::size_t(r)]);
                    // The columns past the mask hold real scores; left there, the next product
                    // would mix the values of later keys into this query.
                    std::fill(row + seen, row + visible, 0.0f);
                }
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, hd, visible, 1.0f, scores.data(),
                            visible, v, ld, 0.0f, result, d);
                for (int r = 0; r < rows; ++r) {
                    const float inverse = 1.0f / sums[std::size_t(r)];
                    float* row = result + std::size_t(r) * d;
                    for (int i = 0; i < hd; ++i)
                        row[i] *= inverse;
                }
            }
        },
        tasks);
}

// Must match how fused lays out `work`: keys and values, hence the 2, each padded to whole blocks
// of packedKeys.
std::size_t workFloats(int keys, int d, int heads) {
    const std::size_t blocks = (std::size_t(keys) + packedKeys - 1) / packedKeys;
    return 2 * blocks * packedKeys * std::size_t(d / heads) * std::size_t(heads);
}

bool fusedRuns(half::Path path, int d, int heads) {
    // Without heads the width becomes 0, which the test hd > 0 below turns down.
    const int hd = heads > 0 ? d / heads : 0;
    // hd * heads == d refuses a division with a remainder: d 1000 with 16 heads gives 62, and 62 *
    // 16 is only 992. d 1280 with 20 heads gives 64, which passes the width tests.
    return path != half::Path::scalar && half::canRun(path, half::cpuFeatures()) && hd * heads == d &&
           hd % 16 == 0 && hd > 0 && hd <= fusedMaxHeadWidth;
}

// Call only where fusedRuns is true for the same path, d and heads. The second pass reads what the
// first packed, so it relies on parallelFor returning only when its tasks are done.
void fused(ThreadPool& pool, half::Path path, const float* q, int queries, const float* k, const float* v,
           int keys, int d, int heads, float* out, float* work) {
    const int hd = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
    const int blocks = (keys + packedKeys - 1) / packedKeys;
    const std::size_t headSize = std::size_t(blocks) * packedKeys * hd, blockSize = std::size_t(hd) * packedKeys;
    // The first half of `work` holds the keys, the second the values. In each half, block b of a
    // head starts at head * headSize + b * blockSize.
    float* const keysT = work;
    float* const values = work + headSize * heads;
    // Each block of each head's keys transposed and scaled, [hd, packedKeys], and its values, [packedKeys, hd],
    // one stretch of memory each and zero past the last key: a tile then streams them from its first-level
    // cache, where rows d floats apart fell on a few of its sets.
    pool.parallelFor(std::size_t(heads) * blocks, [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            const std::size_t head = t / blocks, b = t % blocks, col = head * hd;
            const int first = int(b) * packedKeys, n = std::min(packedKeys, keys - first);
            float* kb = keysT + head * headSize + b * blockSize;
            float* vb = values + head * headSize + b * blockSize;
            for (int j = 0; j < n; ++j) {
                const float* key = k + std::size_t(first + j) * d + col;
                // Component c of key j lands in row c, column j. The scale goes in here, once per
                // key, because the kernel takes none as an argument.
                for (int c = 0; c < hd; ++c)
                    kb[std::size_t(c) * packedKeys + j] = key[c] * scale;
                std::copy_n(v + std::size_t(first + j) * d + col, hd, vb + std::size_t(j) * hd);
            }
            // Only a short last block needs this; for a full one the fill of the values below is
            // empty as well.
            for (int c = 0; c < hd && n < packedKeys; ++c)
                std::fill(kb + std::size_t(c) * packedKeys + n, kb + std::size_t(c + 1) * packedKeys, 0.0f);
            std::fill(vb + std::size_t(n) * hd, vb + blockSize, 0.0f);
        }
    });
    // Any path other than avx2 gets the AVX-512 kernel, so the scalar path must not come here.
    const auto attend = path == half::Path::avx2 ? attendRowsAvx2 : attendRowsAvx512;
    const int queryBlocks = (queries + fusedQueryRows - 1) / fusedQueryRows;
    pool.parallelFor(std::size_t(heads) * queryBlocks, [&](std::size_t t0, std::size_t t1) {
        for (std::size_t t = t0; t < t1; ++t) {
            const std::size_t head = t / queryBlocks, col = head * hd;
            const int q0 = int(t % queryBlocks) * fusedQueryRows, rows = std::min(fusedQueryRows, queries - q0);
            // `keys` is the true count, not the padded one, which tells the kernel where the
            // padding starts.
            attend(q + std::size_t(q0) * d + col, d, rows, keysT + head * headSize, values + head * headSize, keys,
                   hd, out + std::size_t(q0) * d + col, d);
        }
    }, std::size_t(heads) * queryBlocks);
}

void unmasked(ThreadPool& pool, const float* q, int queries, const float* k, const float* v, int keys, int d,
              int heads, float* out, float* work) {
    // A single query goes to full, which shares its keys among the threads; fused would make just
    // one task per head of it.
    if (queries > 1 && fusedRuns(half::bestPath(), d, heads))
        fused(pool, half::bestPath(), q, queries, k, v, keys, d, heads, out, work);
    else
        full(pool, q, queries, k, v, keys, d, heads, out);
}

} // namespace whisper::attention
