#pragma once

#include "whisper/Weights.h"

#include <cstddef>
#include <optional>
#include <span>

namespace whisper {

class ThreadPool;

namespace kernels {

enum class Activation { none, gelu };

// y[m, out] = x[m, in] W^T + b, then the activation; rows of x are `in` floats apart. The work is split over
// the pool by rows when there are many and by output features when there are few (decoding steps). W in 16
// bits is widened as it is read when there are few rows, and widened once per call when there are many.
void linear(ThreadPool& pool, const float* x, int m, const Linear& w, float* y,
            Activation activation = Activation::none);

// y += x W^T + b: the residual add fused into the projection.
void linearAdd(ThreadPool& pool, const float* x, int m, const Linear& w, float* y);

// One of several products of the same x.
struct Product {
    const Linear* w = nullptr;
    float* y = nullptr;
    Activation activation = Activation::none;
    bool accumulate = false; // y += x W^T + b
};
// Runs them as one piece of work when they split by output features (the decoder's q, k and v): the threads
// share out the features of all of them, and the pool is waited for once.
void linearMany(ThreadPool& pool, const float* x, int m, std::span<const Product> products);

// Rounds a row-major [rows, d] matrix to 16 bits over the pool, written head by head: out[(h * rows + r) * hd
// + i] is in[r * d + h * hd + i], with hd = d / heads. In `format`, or when none is given in f16 unless a
// value lies beyond its range, then in bf16. Returns the format used.
// With blockRows > 0 each head's rows are cut into blocks of that many (the last may be shorter) and each
// block is written transposed, [hd, rows of the block]: element (r, i), r = b * blockRows + j, of head h is at
// out[h * rows * hd + b * blockRows * hd + i * (rows in block b) + j].
Storage narrowByHead(ThreadPool& pool, const float* in, int rows, int d, int heads, uint16_t* out,
                     std::optional<Storage> format = std::nullopt, int blockRows = 0);

// Row r of a matrix, as fp32.
void matrixRow(const Linear& w, int r, float* out);

// Row-wise layer normalisation (eps 1e-5) of x[m, d] into y.
void layerNorm(ThreadPool& pool, const float* x, int m, int d, const LayerNorm& norm, float* y);

// Serial row kernels, for use inside parallel work.
// row[i] = exp(row[i] - peak) with peak the row's maximum, which is returned; *sum gets the sum of the new
// row.
float expShiftedRow(float* row, int n, float* sum);
// log(sum(exp(row))), the sum in double; -inf when every entry is -inf.
double logSumExp(const float* row, int n);
void geluRows(float* x, std::size_t n);
float expApprox(float x);

} // namespace kernels
} // namespace whisper
