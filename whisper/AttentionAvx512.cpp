// Built with AVX-512 F/BW/DQ/VL and FMA (see CMakeLists.txt); entered only after the processor check found them.
#include "whisper/AttentionTile.h"

#include <immintrin.h>

namespace whisper::attention {

namespace {

// Supplies sixteen-float vector operations to the attention kernel, which is a template over such
// a type, and instantiates it for callers. The kernel reaches the processor's instructions through
// these static members.
struct Avx512 {
    using T = __m512;
    static constexpr int width = 16;
    // attendRows then takes chunks of four vectors for a head width divisible by 64, two for one
    // divisible by 32, else one: 64 gives 4, 96 gives 2.
    static constexpr int maxChunk = 4;
    static T zero() { return _mm512_setzero_ps(); }
    static T set1(float x) { return _mm512_set1_ps(x); }
    static T load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, T x) { _mm512_storeu_ps(p, x); }
    static T add(T a, T b) { return _mm512_add_ps(a, b); }
    static T sub(T a, T b) { return _mm512_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm512_mul_ps(a, b); }
    static T max(T a, T b) { return _mm512_max_ps(a, b); }
    static T fmadd(T a, T b, T c) { return _mm512_fmadd_ps(a, b, c); }
    static T fnmadd(T a, T b, T c) { return _mm512_fnmadd_ps(a, b, c); }
    static T round(T x) { return _mm512_roundscale_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    // The lowest n from expNonPositive is round(-87 * 1.4427) = -126, with p near 1.4, so the
    // result stays a normal float.
    static T scale(T p, T n) { return _mm512_scalef_ps(p, n); } // p * 2^n
    static float reduceMax(T x) { return _mm512_reduce_max_ps(x); }
    static float reduceAdd(T x) { return _mm512_reduce_add_ps(x); }
};

} // namespace

void attendRowsAvx512(const float* q, int ldq, int rows, const float* kT, const float* v, int keys, int hd,
                      float* out, int ldo) {
    attendRows<Avx512>(q, ldq, rows, kT, v, keys, hd, out, ldo);
}

} // namespace whisper::attention
