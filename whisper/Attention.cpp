#include "whisper/Attention.h"

#include "whisper/Kernels.h"
#include "whisper/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cblas.h>

namespace whisper::attention {

namespace {
constexpr int queryBlock = 128;
}

void full(ThreadPool& pool, const float* q, int queries, const float* k, const float* v, int keys, int d,
          int heads, float* out, int causalOffset) {
    const int hd = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
    const int blocks = (queries + queryBlock - 1) / queryBlock;
    const std::size_t tasks = std::size_t(heads) * blocks;
    pool.parallelFor(
        tasks,
        [&](std::size_t t0, std::size_t t1) {
            // Scratch reused across calls on the same thread; one block is at most 128 x keys floats.
            thread_local std::vector<float> scores;
            scores.resize(std::size_t(std::min(queries, queryBlock)) * keys);
            for (std::size_t t = t0; t < t1; ++t) {
                const int head = int(t / blocks);
                const int q0 = int(t % blocks) * queryBlock;
                const int rows = std::min(queryBlock, queries - q0);
                const int visible = causalOffset < 0 ? keys : std::min(keys, causalOffset + q0 + rows);
                const std::size_t col = std::size_t(head) * hd;
                const float* query = q + std::size_t(q0) * d + col;
                float* result = out + std::size_t(q0) * d + col;
                if (rows == 1) {
                    // One query (a decoding step): matrix-vector products read K and V in place, unpacked.
                    cblas_sgemv(CblasRowMajor, CblasNoTrans, visible, hd, scale, k + col, d, query, 1, 0.0f,
                                scores.data(), 1);
                    kernels::softmaxRow(scores.data(), visible);
                    cblas_sgemv(CblasRowMajor, CblasTrans, visible, hd, 1.0f, v + col, d, scores.data(), 1,
                                0.0f, result, 1);
                    continue;
                }
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, visible, hd, scale, query, d,
                            k + col, d, 0.0f, scores.data(), visible);
                for (int r = 0; r < rows; ++r) {
                    float* row = scores.data() + std::size_t(r) * visible;
                    const int seen =
                        causalOffset < 0 ? visible : std::min(visible, causalOffset + q0 + r + 1);
                    kernels::softmaxRow(row, seen);
                    std::fill(row + seen, row + visible, 0.0f);
                }
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, hd, visible, 1.0f, scores.data(),
                            visible, v + col, d, 0.0f, result, d);
            }
        },
        tasks);
}

} // namespace whisper::attention
