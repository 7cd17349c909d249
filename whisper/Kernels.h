#pragma once

#include "whisper/Weights.h"

#include <cstddef>

namespace whisper {

class ThreadPool;

namespace kernels {

enum class Activation { none, gelu };

// y[m, out] = x[m, in] W^T + b, then the activation; rows of x are `in` floats apart. The work is split over
// the pool by rows when there are many and by output features when there are few (decoding steps).
void linear(ThreadPool& pool, const float* x, int m, const Linear& w, float* y,
            Activation activation = Activation::none);

// y += x W^T + b: the residual add fused into the projection.
void linearAdd(ThreadPool& pool, const float* x, int m, const Linear& w, float* y);

// Row-wise layer normalisation (eps 1e-5) of x[m, d] into y.
void layerNorm(ThreadPool& pool, const float* x, int m, int d, const LayerNorm& norm, float* y);

// Serial row kernels, for use inside parallel work.
void softmaxRow(float* row, int n);
// log(sum(exp(row))), the sum in double; -inf when every entry is -inf.
double logSumExp(const float* row, int n);
void geluRows(float* x, std::size_t n);
float expApprox(float x);

} // namespace kernels
} // namespace whisper
