// The fused attention kernel, written once over a vector type and included by AttentionAvx2.cpp and
// AttentionAvx512.cpp, each built for its own instructions. Everything here sits in an unnamed namespace: an
// inline function shared by name between the two files would be merged by the linker, and the AVX-512 copy
// could then run on a processor without it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace whisper::attention {

// Keys a block of the packed keys and values holds; the last block is padded with zeros.
constexpr int packedKeys = 64;
// Queries one call of attendRows takes at most, and the widest head it takes.
constexpr int fusedQueryRows = 48;
constexpr int fusedMaxHeadWidth = 128;

} // namespace whisper::attention

namespace whisper::attention {
namespace {

// Rows of queries one tile takes: their scores against a chunk of keys, and their results over a chunk of the
// head's width, stay in registers (6 x 4 of AVX-512's 32 registers, 6 x 2 of AVX2's 16).
constexpr int tileRows = 6;

// Exp of x <= 0 (a score less its row's peak), the polynomial of kernels::expApprox so both paths round alike:
// 2^n * p(r) with |r| <= ln2 / 2. Below -87 it gives exp(-87) instead of a subnormal, which a sum that holds
// exp(0) for the peak cannot tell from zero.
template <class V> [[gnu::always_inline]] inline typename V::T expNonPositive(typename V::T x) {
    x = V::max(x, V::set1(-87.0f));
    const auto n = V::round(V::mul(x, V::set1(1.44269504088896341f)));
    auto r = V::fnmadd(n, V::set1(0.693145751953125f), x);
    r = V::fnmadd(n, V::set1(1.428606765330187045e-06f), r);
    auto p = V::set1(1.9875691500e-4f);
    p = V::fmadd(p, r, V::set1(1.3981999507e-3f));
    p = V::fmadd(p, r, V::set1(8.3334519073e-3f));
    p = V::fmadd(p, r, V::set1(4.1665795894e-2f));
    p = V::fmadd(p, r, V::set1(1.6666665459e-1f));
    p = V::fmadd(p, r, V::set1(5.0000001201e-1f));
    p = V::add(V::fmadd(V::mul(p, r), r, r), V::set1(1.0f));
    return V::scale(p, n);
}

// One tile of R query rows against one block of n keys (n <= packedKeys), the softmax kept online: each row's
// running peak m and sum l are updated and its unnormalised result o rescaled to the new peak.
//  q: [R, hd] queries; kT: [hd, packedKeys] keys, transposed and already scaled; v: [packedKeys, hd] values;
//  o: [R, hd] results so far. C vectors make a chunk of keys (scores) and of the head's width (results).
template <class V, int R, int C>
void tile(const float* q, int hd, const float* kT, const float* v, int n, float* o, float* m, float* l) {
    using T = typename V::T;
    constexpr int W = V::width, chunk = C * W;
    if (n <= 0)
        return;
    alignas(64) float s[R][packedKeys];
    const int chunks = (n + chunk - 1) / chunk;
    for (int kc = 0; kc < chunks * chunk; kc += chunk) {
        T acc[R][C];
        for (int i = 0; i < R; ++i)
            for (int t = 0; t < C; ++t)
                acc[i][t] = V::zero();
        const float* column = kT + kc;
        for (int c = 0; c < hd; ++c, column += packedKeys) {
            T keys[C];
            for (int t = 0; t < C; ++t)
                keys[t] = V::load(column + t * W);
            for (int i = 0; i < R; ++i) {
                const T query = V::set1(q[i * hd + c]);
                for (int t = 0; t < C; ++t)
                    acc[i][t] = V::fmadd(query, keys[t], acc[i][t]);
            }
        }
        for (int i = 0; i < R; ++i)
            for (int t = 0; t < C; ++t)
                V::store(&s[i][kc + t * W], acc[i][t]);
    }
    const int used = chunks * chunk; // whole vectors; the padded keys past n are masked below

    alignas(64) float shift[W > R ? W : R] = {}, alpha[W > R ? W : R];
    for (int i = 0; i < R; ++i) {
        std::fill(&s[i][n], &s[i][used], -INFINITY);
        T peak = V::load(s[i]);
        for (int j = W; j < used; j += W)
            peak = V::max(peak, V::load(&s[i][j]));
        const float newPeak = std::max(m[i], V::reduceMax(peak));
        shift[i] = m[i] - newPeak; // -inf on the first block: its rescaled result and sum are zero anyway
        m[i] = newPeak;
    }
    V::store(alpha, expNonPositive<V>(V::load(shift)));
    for (int i = 0; i < R; ++i) {
        const T peak = V::set1(m[i]);
        T sum = V::zero();
        for (int j = 0; j < used; j += W) {
            const T p = expNonPositive<V>(V::sub(V::load(&s[i][j]), peak));
            V::store(&s[i][j], p);
            sum = V::add(sum, p);
        }
        l[i] = l[i] * alpha[i] + V::reduceAdd(sum);
    }

    for (int oc = 0; oc < hd; oc += chunk) {
        T acc[R][C];
        for (int i = 0; i < R; ++i) {
            const T a = V::set1(alpha[i]);
            for (int t = 0; t < C; ++t)
                acc[i][t] = V::mul(V::load(o + i * hd + oc + t * W), a);
        }
        const float* row = v + oc;
        for (int j = 0; j < n; ++j, row += hd) {
            T values[C];
            for (int t = 0; t < C; ++t)
                values[t] = V::load(row + t * W);
            for (int i = 0; i < R; ++i) {
                const T p = V::set1(s[i][j]);
                for (int t = 0; t < C; ++t)
                    acc[i][t] = V::fmadd(p, values[t], acc[i][t]);
            }
        }
        for (int i = 0; i < R; ++i)
            for (int t = 0; t < C; ++t)
                V::store(o + i * hd + oc + t * W, acc[i][t]);
    }
}

using TileFn = void (*)(const float*, int, const float*, const float*, int, float*, float*, float*);

template <class V, int C, int... R> TileFn tileOf(int rows, std::integer_sequence<int, R...>) {
    TileFn fn = nullptr;
    ((fn = rows == R + 1 ? &tile<V, R + 1, C> : fn), ...);
    return fn;
}

template <class V, int C> TileFn tileFor(int rows) {
    return tileOf<V, C>(rows, std::make_integer_sequence<int, tileRows>());
}

// Up to fusedQueryRows queries of one head against all its keys: q rows ldq apart, results written ldo apart.
// kT and v are the head's packed blocks: block b's transposed keys at kT + b * hd * packedKeys, its values at
// v + b * packedKeys * hd. The blocks are taken in turn and every tile of queries goes over each block while
// it is in the first-level cache.
template <class V>
void attendRows(const float* q, int ldq, int rows, const float* kT, const float* v, int keys, int hd, float* out,
                int ldo) {
    constexpr int W = V::width;
    // The widest chunk of whole vectors that divides the head's width (every width here is a multiple of 16).
    const int c = V::maxChunk >= 4 && hd % (4 * W) == 0 ? 4 : V::maxChunk >= 2 && hd % (2 * W) == 0 ? 2 : 1;
    auto pick = [c](int r) {
        if constexpr (V::maxChunk >= 4)
            if (c == 4)
                return tileFor<V, 4>(r);
        if constexpr (V::maxChunk >= 2)
            if (c == 2)
                return tileFor<V, 2>(r);
        return tileFor<V, 1>(r);
    };
    const TileFn whole = pick(tileRows), last = rows % tileRows ? pick(rows % tileRows) : nullptr;

    alignas(64) float packed[fusedQueryRows * fusedMaxHeadWidth];
    alignas(64) float o[fusedQueryRows * fusedMaxHeadWidth];
    float m[fusedQueryRows], l[fusedQueryRows];
    for (int i = 0; i < rows; ++i) {
        std::copy(q + std::size_t(i) * ldq, q + std::size_t(i) * ldq + hd, packed + i * hd);
        std::fill(o + i * hd, o + (i + 1) * hd, 0.0f);
        m[i] = -INFINITY;
        l[i] = 0.0f;
    }
    const std::size_t blockSize = std::size_t(hd) * packedKeys;
    for (int first = 0, b = 0; first < keys; first += packedKeys, ++b) {
        const int n = std::min(packedKeys, keys - first);
        const float* kb = kT + b * blockSize;
        const float* vb = v + b * blockSize;
        int i = 0;
        for (; i + tileRows <= rows; i += tileRows)
            whole(packed + i * hd, hd, kb, vb, n, o + i * hd, m + i, l + i);
        if (last)
            last(packed + i * hd, hd, kb, vb, n, o + i * hd, m + i, l + i);
    }
    for (int i = 0; i < rows; ++i) {
        const float inverse = 1.0f / l[i];
        for (int j = 0; j < hd; ++j)
            out[std::size_t(i) * ldo + j] = o[i * hd + j] * inverse;
    }
}

} // namespace
} // namespace whisper::attention
