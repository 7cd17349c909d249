// Built with AVX2 and FMA (see CMakeLists.txt); entered only after the processor check found them.
#include "whisper/AttentionTile.h"

#include <immintrin.h>

namespace whisper::attention {

namespace {

// The vector operations attendRows is instantiated with, on eight floats at a time. All members
// are static, so it carries no state.
struct Avx2 {
    using T = __m256;
    static constexpr int width = 8;
    static constexpr int maxChunk = 2;
    static T zero() { return _mm256_setzero_ps(); }
    static T set1(float x) { return _mm256_set1_ps(x); }
    // The unaligned form, since a head's columns may start anywhere in a row.
    static T load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, T x) { _mm256_storeu_ps(p, x); }
    static T add(T a, T b) { return _mm256_add_ps(a, b); }
    static T sub(T a, T b) { return _mm256_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm256_mul_ps(a, b); }
    static T max(T a, T b) { return _mm256_max_ps(a, b); }
    static T fmadd(T a, T b, T c) { return _mm256_fmadd_ps(a, b, c); }
    static T fnmadd(T a, T b, T c) { return _mm256_fnmadd_ps(a, b, c); }
    static T round(T x) { return _mm256_round_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    // p * 2^n for the n of an exp's argument (-126 <= n <= 0): n goes straight into the exponent's bits.
    static T scale(T p, T n) {
        // For n = -3 the exponent field is 124, which is 2^-3 or 0.125. At -126 the field is 1,
        // the smallest normal number; one lower would make it 0 and the product zero.
        const __m256i bits = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
        return _mm256_mul_ps(p, _mm256_castsi256_ps(bits));
    }
    static __m128 fold(T x) { return _mm_add_ps(_mm256_castps256_ps128(x), _mm256_extractf128_ps(x, 1)); }
    static float reduceMax(T x) {
        __m128 h = _mm_max_ps(_mm256_castps256_ps128(x), _mm256_extractf128_ps(x, 1));
        h = _mm_max_ps(h, _mm_movehl_ps(h, h));
        h = _mm_max_ss(h, _mm_movehdup_ps(h));
        return _mm_cvtss_f32(h);
    }
    // Halves the vector each step: lanes 1 to 8 fold to 6, 8, 10, 12, then to 16 and 20, then to
    // 36.
    static float reduceAdd(T x) {
        __m128 h = fold(x);
        h = _mm_add_ps(h, _mm_movehl_ps(h, h));
        h = _mm_add_ss(h, _mm_movehdup_ps(h));
        return _mm_cvtss_f32(h);
    }
};

} // namespace

// Expects keys already scaled and packed as fused leaves them; `ldq` and `ldo` are the distances
// between rows of q and out.
void attendRowsAvx2(const float* q, int ldq, int rows, const float* kT, const float* v, int keys, int hd,
                    float* out, int ldo) {
    attendRows<Avx2>(q, ldq, rows, kT, v, keys, hd, out, ldo);
}

} // namespace whisper::attention
