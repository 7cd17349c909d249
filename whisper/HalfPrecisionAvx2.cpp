// Built with -mavx2 -mfma -mf16c (see CMakeLists.txt); entered only after the processor check found them.
#include "whisper/HalfPrecision.h"

#include <immintrin.h>

namespace whisper::half {

namespace {

template <Storage F> [[gnu::always_inline]] inline __m256 load8(const uint16_t* p) {
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (F == Storage::f16)
        return _mm256_cvtph_ps(h);
    else
        return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_cvtepu16_epi32(h), 16));
}

[[gnu::always_inline]] inline float sum8(__m256 v) {
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_movehdup_ps(s));
    return _mm_cvtss_f32(s);
}

// M rows of x against R rows of w. Each weight vector is widened once and used for all M rows; M * R
// independent sums keep both FMA units busy while the weights stream in.
template <Storage F, int M, int R>
void tile(const float* x, int ldx, const uint16_t* w, int in, int ldw, float* y, int ldy, bool accumulate) {
    __m256 sum[M][R];
    for (int i = 0; i < M; ++i)
        for (int r = 0; r < R; ++r)
            sum[i][r] = _mm256_setzero_ps();
    float tail[M][R] = {};
    if constexpr (M == 1) {
        // A decoding step. The rows are read one after another, each front to back, so that a tile (one
        // stretch of memory where its rows are adjacent) is read as one stream: taking the R rows side by side
        // made R streams of 1.5 kB each (for whisper-small), too short for the hardware prefetcher. Each row
        // also asks for the same stretch of the row one tile on; eight sums per row keep the FMA units busy.
        for (int r = 0; r < R; ++r) {
            const uint16_t* row = w + std::size_t(r) * ldw;
            __m256 a[8];
            for (auto& v : a)
                v = _mm256_setzero_ps();
            int k = 0;
            for (; k + 64 <= in; k += 64) {
                const char* ahead = reinterpret_cast<const char*>(row + std::size_t(R) * ldw + k);
                _mm_prefetch(ahead, _MM_HINT_T0);
                _mm_prefetch(ahead + 64, _MM_HINT_T0);
                for (int s = 0; s < 8; ++s)
                    a[s] = _mm256_fmadd_ps(_mm256_loadu_ps(x + k + 8 * s), load8<F>(row + k + 8 * s), a[s]);
            }
            for (; k + 8 <= in; k += 8)
                a[0] = _mm256_fmadd_ps(_mm256_loadu_ps(x + k), load8<F>(row + k), a[0]);
            for (; k < in; ++k)
                tail[0][r] += x[k] * toFloat(F, row[k]);
            sum[0][r] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a[0], a[1]), _mm256_add_ps(a[2], a[3])),
                                      _mm256_add_ps(_mm256_add_ps(a[4], a[5]), _mm256_add_ps(a[6], a[7])));
        }
    } else {
        int k = 0;
        for (; k + 8 <= in; k += 8) {
            __m256 xv[M];
            for (int i = 0; i < M; ++i)
                xv[i] = _mm256_loadu_ps(x + std::size_t(i) * ldx + k);
            for (int r = 0; r < R; ++r) {
                const __m256 wv = load8<F>(w + std::size_t(r) * ldw + k);
                for (int i = 0; i < M; ++i)
                    sum[i][r] = _mm256_fmadd_ps(xv[i], wv, sum[i][r]);
            }
        }
        for (; k < in; ++k)
            for (int r = 0; r < R; ++r) {
                const float wf = toFloat(F, w[std::size_t(r) * ldw + k]);
                for (int i = 0; i < M; ++i)
                    tail[i][r] += x[std::size_t(i) * ldx + k] * wf;
            }
    }
    for (int i = 0; i < M; ++i)
        for (int r = 0; r < R; ++r) {
            const float total = sum8(sum[i][r]) + tail[i][r];
            float& out = y[std::size_t(i) * ldy + r];
            out = accumulate ? out + total : total;
        }
}

// All m rows of x against rows [j, j + R) of w, four rows of x at a time.
template <Storage F, int R>
void rowGroup(const float* x, int m, int ldx, const uint16_t* w, int in, int ldw, float* y, int ldy,
              bool accumulate) {
    int i = 0;
    for (; i + 4 <= m; i += 4)
        tile<F, 4, R>(x + std::size_t(i) * ldx, ldx, w, in, ldw, y + std::size_t(i) * ldy, ldy, accumulate);
    const float* xi = x + std::size_t(i) * ldx;
    float* yi = y + std::size_t(i) * ldy;
    switch (m - i) {
    case 3:
        tile<F, 3, R>(xi, ldx, w, in, ldw, yi, ldy, accumulate);
        break;
    case 2:
        tile<F, 2, R>(xi, ldx, w, in, ldw, yi, ldy, accumulate);
        break;
    case 1:
        tile<F, 1, R>(xi, ldx, w, in, ldw, yi, ldy, accumulate);
        break;
    default:
        break;
    }
}

template <Storage F>
void productOf(const float* x, int m, int ldx, const uint16_t* w, int rows, int in, int ldw, float* y, int ldy,
               bool accumulate) {
    int j = 0;
    if (m == 1) {
        // A decoding step: eight weight rows in flight for the one token.
        for (; j + 8 <= rows; j += 8)
            tile<F, 1, 8>(x, ldx, w + std::size_t(j) * ldw, in, ldw, y + j, ldy, accumulate);
    } else {
        for (; j + 2 <= rows; j += 2)
            rowGroup<F, 2>(x, m, ldx, w + std::size_t(j) * ldw, in, ldw, y + j, ldy, accumulate);
    }
    for (; j < rows; ++j)
        rowGroup<F, 1>(x, m, ldx, w + std::size_t(j) * ldw, in, ldw, y + j, ldy, accumulate);
}

// Columns [i, i + 8 * C) of the weighted sum, C vectors of sums kept in registers over all n rows.
template <Storage F, int C>
void weightedColumns(const float* p, int n, const uint16_t* v, int ldv, float* out) {
    __m256 sum[C];
    for (int c = 0; c < C; ++c)
        sum[c] = _mm256_setzero_ps();
    for (int j = 0; j < n; ++j) {
        const __m256 weight = _mm256_set1_ps(p[j]);
        const uint16_t* row = v + std::size_t(j) * ldv;
        for (int c = 0; c < C; ++c)
            sum[c] = _mm256_fmadd_ps(weight, load8<F>(row + 8 * c), sum[c]);
    }
    for (int c = 0; c < C; ++c)
        _mm256_storeu_ps(out + 8 * c, sum[c]);
}

template <Storage F> void weightedSumOf(const float* p, int n, const uint16_t* v, int width, int ldv, float* out) {
    int i = 0;
    // Wide rows (blocks of transposed attention keys): twelve sums in registers, so each row is read in a few
    // long pieces rather than many short ones.
    for (; i + 96 <= width; i += 96)
        weightedColumns<F, 12>(p, n, v + i, ldv, out + i);
    for (; i + 32 <= width; i += 32)
        weightedColumns<F, 4>(p, n, v + i, ldv, out + i);
    for (; i + 8 <= width; i += 8)
        weightedColumns<F, 1>(p, n, v + i, ldv, out + i);
    for (; i < width; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < n; ++j)
            sum += p[j] * toFloat(F, v[std::size_t(j) * ldv + i]);
        out[i] = sum;
    }
}

} // namespace

void productAvx2(Storage format, const float* x, int m, int ldx, const uint16_t* w, int rows, int in, int ldw,
                 float* y, int ldy, bool accumulate) {
    if (format == Storage::bf16)
        productOf<Storage::bf16>(x, m, ldx, w, rows, in, ldw, y, ldy, accumulate);
    else
        productOf<Storage::f16>(x, m, ldx, w, rows, in, ldw, y, ldy, accumulate);
}

void weightedSumAvx2(Storage format, const float* p, int n, const uint16_t* v, int width, int ldv, float* out) {
    if (format == Storage::bf16)
        weightedSumOf<Storage::bf16>(p, n, v, width, ldv, out);
    else
        weightedSumOf<Storage::f16>(p, n, v, width, ldv, out);
}

void widenAvx2(Storage format, const uint16_t* in, float* out, std::size_t n) {
    std::size_t i = 0;
    if (format == Storage::bf16)
        for (; i + 8 <= n; i += 8)
            _mm256_storeu_ps(out + i, load8<Storage::bf16>(in + i));
    else
        for (; i + 8 <= n; i += 8)
            _mm256_storeu_ps(out + i, load8<Storage::f16>(in + i));
    for (; i < n; ++i)
        out[i] = toFloat(format, in[i]);
}

void narrowAvx2(Storage format, const float* in, uint16_t* out, std::size_t n) {
    std::size_t i = 0;
    if (format == Storage::f16) {
        for (; i + 8 <= n; i += 8) {
            const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), h);
        }
    } else {
        const __m256i one = _mm256_set1_epi32(1), bias = _mm256_set1_epi32(0x7fff),
                      quiet = _mm256_set1_epi32(0x40);
        for (; i + 8 <= n; i += 8) {
            const __m256 v = _mm256_loadu_ps(in + i);
            const __m256i bits = _mm256_castps_si256(v);
            const __m256i odd = _mm256_and_si256(_mm256_srli_epi32(bits, 16), one);
            __m256i top = _mm256_srli_epi32(_mm256_add_epi32(bits, _mm256_add_epi32(bias, odd)), 16);
            const __m256i nan = _mm256_castps_si256(_mm256_cmp_ps(v, v, _CMP_UNORD_Q));
            top = _mm256_blendv_epi8(top, _mm256_or_si256(_mm256_srli_epi32(bits, 16), quiet), nan);
            // Pack the eight 32-bit lanes (each below 65536) to 16 bits, then undo the per-lane interleave.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(top, top), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
        }
    }
    for (; i < n; ++i)
        out[i] = fromFloat(format, in[i]);
}

} // namespace whisper::half
