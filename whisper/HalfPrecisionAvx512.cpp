// Built with AVX-512 F/BW/DQ/VL, FMA and F16C (see CMakeLists.txt); entered only after the processor check
// found them. Sixteen values a vector; the ends of rows are read and written under masks, so a length that is
// not a multiple of 16 costs one masked step instead of a scalar loop.
#include "whisper/HalfPrecision.h"

#include <immintrin.h>

#include <algorithm>

namespace whisper::half {

namespace {

[[gnu::always_inline]] inline __mmask16 firstLanes(int n) {
    return __mmask16((1u << n) - 1); // n < 16
}

template <Storage F> [[gnu::always_inline]] inline __m512 widen16(__m256i h) {
    if constexpr (F == Storage::f16)
        return _mm512_cvtph_ps(h);
    else
        return _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_cvtepu16_epi32(h), 16));
}

template <Storage F> [[gnu::always_inline]] inline __m512 load16(const uint16_t* p) {
    return widen16<F>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// Lanes outside the mask read as +0: they add nothing, whatever lies past the row.
template <Storage F> [[gnu::always_inline]] inline __m512 load16(const uint16_t* p, __mmask16 lanes) {
    return widen16<F>(_mm256_maskz_loadu_epi16(lanes, p));
}

// The eight totals of eight vectors, in order: halves folded, then the 8 x 8 transpose-and-add of AVX.
[[gnu::always_inline]] inline __m256 sum8x16(const __m512 (&s)[8]) {
    __m256 h[8];
    for (int r = 0; r < 8; ++r)
        h[r] = _mm256_add_ps(_mm512_castps512_ps256(s[r]),
                             _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(s[r]), 1)));
    const __m256 a = _mm256_hadd_ps(_mm256_hadd_ps(h[0], h[1]), _mm256_hadd_ps(h[2], h[3]));
    const __m256 b = _mm256_hadd_ps(_mm256_hadd_ps(h[4], h[5]), _mm256_hadd_ps(h[6], h[7]));
    return _mm256_add_ps(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31));
}

// M rows of x against R rows of w, as in the AVX2 kernel: each weight vector is widened once and used for
// all M rows, and M * R independent sums keep the FMA units busy while the weights stream in.
template <Storage F, int M, int R>
void tile(const float* x, int ldx, const uint16_t* w, int in, int ldw, float* y, int ldy, bool accumulate) {
    __m512 sum[M][R];
    for (int i = 0; i < M; ++i)
        for (int r = 0; r < R; ++r)
            sum[i][r] = _mm512_setzero_ps();
    if constexpr (M == 1) {
        // A decoding step. The rows are read one after another, each front to back, so that a tile (one
        // stretch of memory where its rows are adjacent) is read as one stream: taking the R rows side by side
        // made R streams of 1.5 kB each (for whisper-small), too short for the hardware prefetcher, and read
        // about a fifth slower on one core. Each row also asks for the same stretch of the row one tile on, as
        // the AVX2 kernel does: asking two tiles on (24 kB ahead for whisper-small, half the first-level cache)
        // evicted lines before they were used, and 32 steps took 3-6 % longer at 4 and 8 threads. Four sums per
        // row keep the FMA units busy.
        for (int r = 0; r < R; ++r) {
            const uint16_t* row = w + std::size_t(r) * ldw;
            __m512 a0 = _mm512_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
            int k = 0;
            for (; k + 64 <= in; k += 64) {
                const char* ahead = reinterpret_cast<const char*>(row + std::size_t(R) * ldw + k);
                _mm_prefetch(ahead, _MM_HINT_T0);
                _mm_prefetch(ahead + 64, _MM_HINT_T0);
                a0 = _mm512_fmadd_ps(_mm512_loadu_ps(x + k), load16<F>(row + k), a0);
                a1 = _mm512_fmadd_ps(_mm512_loadu_ps(x + k + 16), load16<F>(row + k + 16), a1);
                a2 = _mm512_fmadd_ps(_mm512_loadu_ps(x + k + 32), load16<F>(row + k + 32), a2);
                a3 = _mm512_fmadd_ps(_mm512_loadu_ps(x + k + 48), load16<F>(row + k + 48), a3);
            }
            for (; k + 16 <= in; k += 16)
                a0 = _mm512_fmadd_ps(_mm512_loadu_ps(x + k), load16<F>(row + k), a0);
            if (k < in) {
                const __mmask16 lanes = firstLanes(in - k);
                a1 = _mm512_fmadd_ps(_mm512_maskz_loadu_ps(lanes, x + k), load16<F>(row + k, lanes), a1);
            }
            sum[0][r] = _mm512_add_ps(_mm512_add_ps(a0, a1), _mm512_add_ps(a2, a3));
        }
    } else {
        int k = 0;
        for (; k + 16 <= in; k += 16) {
            __m512 xv[M];
            for (int i = 0; i < M; ++i)
                xv[i] = _mm512_loadu_ps(x + std::size_t(i) * ldx + k);
            for (int r = 0; r < R; ++r) {
                const __m512 wv = load16<F>(w + std::size_t(r) * ldw + k);
                for (int i = 0; i < M; ++i)
                    sum[i][r] = _mm512_fmadd_ps(xv[i], wv, sum[i][r]);
            }
        }
        if (k < in) {
            const __mmask16 lanes = firstLanes(in - k);
            __m512 xv[M];
            for (int i = 0; i < M; ++i)
                xv[i] = _mm512_maskz_loadu_ps(lanes, x + std::size_t(i) * ldx + k);
            for (int r = 0; r < R; ++r) {
                const __m512 wv = load16<F>(w + std::size_t(r) * ldw + k, lanes);
                for (int i = 0; i < M; ++i)
                    sum[i][r] = _mm512_fmadd_ps(xv[i], wv, sum[i][r]);
            }
        }
    }
    if constexpr (M == 1 && R == 8) {
        __m256 total = sum8x16(sum[0]);
        if (accumulate)
            total = _mm256_add_ps(total, _mm256_loadu_ps(y));
        _mm256_storeu_ps(y, total);
    } else {
        for (int i = 0; i < M; ++i)
            for (int r = 0; r < R; ++r) {
                const float total = _mm512_reduce_add_ps(sum[i][r]);
                float& out = y[std::size_t(i) * ldy + r];
                out = accumulate ? out + total : total;
            }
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

// The tiles ask for the rows one tile on, so the first tile of a call is asked for here, all at once, rather
// than left to the hardware prefetcher: a decoding step's products are cut into pieces of a few tiles each, and
// most of a piece was read on demand.
inline void primeRows(const uint16_t* w, int rows, int in, int ldw) {
    for (int r = 0; r < rows; ++r) {
        const char* row = reinterpret_cast<const char*>(w + std::size_t(r) * ldw);
        for (std::size_t b = 0; b < std::size_t(in) * sizeof(uint16_t); b += 64)
            _mm_prefetch(row + b, _MM_HINT_T0);
    }
}

template <Storage F>
void productOf(const float* x, int m, int ldx, const uint16_t* w, int rows, int in, int ldw, float* y, int ldy,
               bool accumulate) {
    int j = 0;
    if (m == 1) {
        constexpr int R = 8;
        primeRows(w, std::min(rows, R), in, ldw);
        for (; j + R <= rows; j += R)
            tile<F, 1, R>(x, ldx, w + std::size_t(j) * ldw, in, ldw, y + j, ldy, accumulate);
    } else {
        for (; j + 2 <= rows; j += 2)
            rowGroup<F, 2>(x, m, ldx, w + std::size_t(j) * ldw, in, ldw, y + j, ldy, accumulate);
    }
    for (; j < rows; ++j)
        rowGroup<F, 1>(x, m, ldx, w + std::size_t(j) * ldw, in, ldw, y + j, ldy, accumulate);
}

// Columns [i, i + 16 * C) of the weighted sum (the last vector under `last`), over all n rows. Even and odd
// rows go to separate sums, so even one vector of columns has two independent chains of additions.
template <Storage F, int C>
void weightedColumns(const float* p, int n, const uint16_t* v, int ldv, float* out, __mmask16 last) {
    __m512 even[C], odd[C];
    for (int c = 0; c < C; ++c)
        even[c] = odd[c] = _mm512_setzero_ps();
    auto add = [&](__m512 (&sum)[C], int j) {
        const __m512 weight = _mm512_set1_ps(p[j]);
        const uint16_t* row = v + std::size_t(j) * ldv;
        for (int c = 0; c + 1 < C; ++c)
            sum[c] = _mm512_fmadd_ps(weight, load16<F>(row + 16 * c), sum[c]);
        sum[C - 1] = _mm512_fmadd_ps(weight, load16<F>(row + 16 * (C - 1), last), sum[C - 1]);
    };
    int j = 0;
    for (; j + 2 <= n; j += 2) {
        add(even, j);
        add(odd, j + 1);
    }
    if (j < n)
        add(even, j);
    for (int c = 0; c + 1 < C; ++c)
        _mm512_storeu_ps(out + 16 * c, _mm512_add_ps(even[c], odd[c]));
    _mm512_mask_storeu_ps(out + 16 * (C - 1), last, _mm512_add_ps(even[C - 1], odd[C - 1]));
}

// Sixteen vectors of columns (a whole block of transposed attention keys) in one pass over the rows: sixteen
// independent sums are chains enough, and each row is read once, start to end.
template <Storage F> void weightedBlock(const float* p, int n, const uint16_t* v, int ldv, float* out) {
    __m512 sum[16];
    for (auto& s : sum)
        s = _mm512_setzero_ps();
    for (int j = 0; j < n; ++j) {
        const __m512 weight = _mm512_set1_ps(p[j]);
        const uint16_t* row = v + std::size_t(j) * ldv;
        for (int c = 0; c < 16; ++c)
            sum[c] = _mm512_fmadd_ps(weight, load16<F>(row + 16 * c), sum[c]);
    }
    for (int c = 0; c < 16; ++c)
        _mm512_storeu_ps(out + 16 * c, sum[c]);
}

template <Storage F> void weightedSumOf(const float* p, int n, const uint16_t* v, int width, int ldv, float* out) {
    int i = 0;
    // Wide rows (blocks of transposed attention keys): as few passes over the rows as the registers allow.
    for (; i + 256 <= width; i += 256)
        weightedBlock<F>(p, n, v + i, ldv, out + i);
    for (; i + 128 <= width; i += 128)
        weightedColumns<F, 8>(p, n, v + i, ldv, out + i, 0xffff);
    for (; i + 64 <= width; i += 64)
        weightedColumns<F, 4>(p, n, v + i, ldv, out + i, 0xffff);
    for (; i + 16 <= width; i += 16)
        weightedColumns<F, 1>(p, n, v + i, ldv, out + i, 0xffff);
    if (i < width)
        weightedColumns<F, 1>(p, n, v + i, ldv, out + i, firstLanes(width - i));
}

template <Storage F> void widenOf(const uint16_t* in, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm512_storeu_ps(out + i, load16<F>(in + i));
    if (i < n) {
        const __mmask16 lanes = firstLanes(int(n - i));
        _mm512_mask_storeu_ps(out + i, lanes, load16<F>(in + i, lanes));
    }
}

[[gnu::always_inline]] inline __m256i narrowF16(__m512 v) {
    return _mm512_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT);
}

// Round to nearest even on the bits; a NaN keeps the top of its payload and is made quiet.
[[gnu::always_inline]] inline __m256i narrowBf16(__m512 v) {
    const __m512i bits = _mm512_castps_si512(v);
    const __m512i top = _mm512_srli_epi32(bits, 16);
    const __m512i odd = _mm512_and_si512(top, _mm512_set1_epi32(1));
    __m512i rounded = _mm512_srli_epi32(_mm512_add_epi32(bits, _mm512_add_epi32(_mm512_set1_epi32(0x7fff), odd)), 16);
    const __mmask16 nan = _mm512_cmp_ps_mask(v, v, _CMP_UNORD_Q);
    rounded = _mm512_mask_or_epi32(rounded, nan, top, _mm512_set1_epi32(0x40));
    return _mm512_cvtepi32_epi16(rounded);
}

template <typename Narrow> void narrowWith(Narrow narrow16, const float* in, uint16_t* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), narrow16(_mm512_loadu_ps(in + i)));
    if (i < n) {
        const __mmask16 lanes = firstLanes(int(n - i));
        _mm256_mask_storeu_epi16(out + i, lanes, narrow16(_mm512_maskz_loadu_ps(lanes, in + i)));
    }
}

// The processor's own conversion, 32 values an instruction. It reads fp32 subnormals as zero; a rare group
// holding one takes the exact path, so the bits are those of every other path.
[[gnu::target("avx512bf16")]] void narrowBf16Native(const float* in, uint16_t* out, std::size_t n) {
    const __m512i exponent = _mm512_set1_epi32(0x7f800000), fraction = _mm512_set1_epi32(0x007fffff);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m512 lo = _mm512_loadu_ps(in + i), hi = _mm512_loadu_ps(in + i + 16);
        const __m512i loBits = _mm512_castps_si512(lo), hiBits = _mm512_castps_si512(hi);
        const __mmask16 subnormal =
            (_mm512_testn_epi32_mask(loBits, exponent) & _mm512_test_epi32_mask(loBits, fraction)) |
            (_mm512_testn_epi32_mask(hiBits, exponent) & _mm512_test_epi32_mask(hiBits, fraction));
        if (subnormal) {
            narrowWith(narrowBf16, in + i, out + i, 32);
            continue;
        }
        const __m512bh both = _mm512_cvtne2ps_pbh(hi, lo);
        _mm512_storeu_si512(out + i, reinterpret_cast<const __m512i&>(both));
    }
    narrowWith(narrowBf16, in + i, out + i, n - i);
}

} // namespace

void productAvx512(Storage format, const float* x, int m, int ldx, const uint16_t* w, int rows, int in, int ldw,
                   float* y, int ldy, bool accumulate) {
    if (format == Storage::bf16)
        productOf<Storage::bf16>(x, m, ldx, w, rows, in, ldw, y, ldy, accumulate);
    else
        productOf<Storage::f16>(x, m, ldx, w, rows, in, ldw, y, ldy, accumulate);
}

void weightedSumAvx512(Storage format, const float* p, int n, const uint16_t* v, int width, int ldv,
                       float* out) {
    if (format == Storage::bf16)
        weightedSumOf<Storage::bf16>(p, n, v, width, ldv, out);
    else
        weightedSumOf<Storage::f16>(p, n, v, width, ldv, out);
}

void widenAvx512(Storage format, const uint16_t* in, float* out, std::size_t n) {
    if (format == Storage::bf16)
        widenOf<Storage::bf16>(in, out, n);
    else
        widenOf<Storage::f16>(in, out, n);
}

void narrowAvx512(Storage format, const float* in, uint16_t* out, std::size_t n, bool nativeBf16) {
    if (format == Storage::f16)
        narrowWith(narrowF16, in, out, n);
    else if (nativeBf16)
        narrowBf16Native(in, out, n);
    else
        narrowWith(narrowBf16, in, out, n);
}

} // namespace whisper::half
