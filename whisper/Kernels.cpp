#include "whisper/Kernels.h"

#include "whisper/Parallel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <cblas.h>

namespace whisper::kernels {

namespace {

// Vectorisable exp: 2^n * p(r) with |r| <= ln2/2, relative error about 2e-7.
inline float expInline(float x) {
    x = std::clamp(x, -87.0f, 88.0f);
    const float n = std::nearbyint(x * 1.44269504088896341f);
    const float r = x - n * 0.693145751953125f - n * 1.428606765330187045e-06f;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;
    const int32_t bits = (static_cast<int32_t>(n) + 127) << 23;
    return p * std::bit_cast<float>(bits);
}

// Exact GELU, 0.5 x (1 + erf(x / sqrt 2)), with erf from Abramowitz and Stegun 7.1.26 (error below 1.5e-7).
inline float geluInline(float x) {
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

void finish(float* y, std::size_t rows, int n, const float* bias, Activation activation) {
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = y + r * n;
        if (bias)
            for (int j = 0; j < n; ++j)
                row[j] += bias[j];
        if (activation == Activation::gelu)
            geluRows(row, n);
    }
}

void project(ThreadPool& pool, const float* x, int m, const Linear& w, float* y, Activation activation,
             float beta) {
    const int n = w.out, k = w.in;
    if (m >= pool.threads() * rowsPerChunk / 2) {
        pool.parallelFor(static_cast<std::size_t>(m), [&](std::size_t r0, std::size_t r1) {
            const int rows = static_cast<int>(r1 - r0);
            float* out = y + r0 * n;
            if (beta != 0.0f && w.bias) {
                for (int r = 0; r < rows; ++r)
                    for (int j = 0; j < n; ++j)
                        out[std::size_t(r) * n + j] += w.bias[j];
            }
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, n, k, 1.0f, x + r0 * k, k, w.weight, k,
                        beta, out, n);
            if (beta == 0.0f)
                finish(out, rows, n, w.bias, activation);
            else if (activation == Activation::gelu)
                finish(out, rows, n, nullptr, activation);
        });
        return;
    }
    // Few rows: split the output features, so each thread streams its own part of W once.
    const std::size_t chunks = std::min<std::size_t>(std::size_t(pool.threads()) * 4, std::size_t(n) / 16 + 1);
    pool.parallelFor(
        static_cast<std::size_t>(n),
        [&](std::size_t c0, std::size_t c1) {
            const int cols = static_cast<int>(c1 - c0);
            for (int r = 0; r < m; ++r) {
                float* out = y + std::size_t(r) * n + c0;
                if (beta != 0.0f && w.bias)
                    for (int j = 0; j < cols; ++j)
                        out[j] += w.bias[c0 + j];
            }
            if (m == 1)
                cblas_sgemv(CblasRowMajor, CblasNoTrans, cols, k, 1.0f, w.weight + c0 * k, k, x, 1, beta, y + c0,
                            1);
            else
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, cols, k, 1.0f, x, k, w.weight + c0 * k, k,
                            beta, y + c0, n);
            for (int r = 0; r < m; ++r) {
                float* out = y + std::size_t(r) * n + c0;
                if (beta == 0.0f && w.bias)
                    for (int j = 0; j < cols; ++j)
                        out[j] += w.bias[c0 + j];
                if (activation == Activation::gelu)
                    geluRows(out, cols);
            }
        },
        chunks);
}

} // namespace

float expApprox(float x) { return expInline(x); }

void geluRows(float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        x[i] = geluInline(x[i]);
}

void softmaxRow(float* row, int n) {
    float max = row[0];
    for (int i = 1; i < n; ++i)
        max = std::max(max, row[i]);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        row[i] = expInline(row[i] - max);
        sum += row[i];
    }
    const float scale = 1.0f / sum;
    for (int i = 0; i < n; ++i)
        row[i] *= scale;
}

void linear(ThreadPool& pool, const float* x, int m, const Linear& w, float* y, Activation activation) {
    project(pool, x, m, w, y, activation, 0.0f);
}

void linearAdd(ThreadPool& pool, const float* x, int m, const Linear& w, float* y) {
    project(pool, x, m, w, y, Activation::none, 1.0f);
}

void layerNorm(ThreadPool& pool, const float* x, int m, int d, const LayerNorm& norm, float* y) {
    auto rows = [&](std::size_t r0, std::size_t r1) {
        for (std::size_t r = r0; r < r1; ++r) {
            const float* in = x + r * d;
            float* out = y + r * d;
            double sum = 0.0;
            for (int i = 0; i < d; ++i)
                sum += in[i];
            const float mean = static_cast<float>(sum / d);
            double sq = 0.0;
            for (int i = 0; i < d; ++i) {
                const float c = in[i] - mean;
                sq += double(c) * c;
            }
            const float inv = 1.0f / std::sqrt(static_cast<float>(sq / d) + 1e-5f);
            for (int i = 0; i < d; ++i)
                out[i] = (in[i] - mean) * inv * norm.weight[i] + norm.bias[i];
        }
    };
    if (m < 8)
        rows(0, static_cast<std::size_t>(m));
    else
        pool.parallelFor(static_cast<std::size_t>(m), rows);
}

} // namespace whisper::kernels
