#pragma once

#include "whisper/HalfPrecision.h"

#include <cstddef>
#include <cstdint>

namespace whisper {

class ThreadPool;

namespace attention {

// Keys and values, row-major [keys, d]: fp32, or 16-bit floats (a window's cross-attention keys and values,
// read by every decoding step) widened as they are read.
struct KeysValues {
    const float* k = nullptr;
    const float* v = nullptr;
    const uint16_t* halfK = nullptr;
    const uint16_t* halfV = nullptr;
    Storage storage = Storage::f32;
    // 16-bit keys and values may be held head by head, [heads, keys, d / heads], this many elements apart:
    // one head's block of keys is then one contiguous stretch of memory. 0: row-major like the fp32 ones.
    std::size_t headStride = 0;
    // With headStride: each head's keys are cut into blocks of keysPerBlock and each block is held transposed,
    // [d / heads, keys in the block] (kernels::narrowByHead with blockRows = keysPerBlock). One query's scores
    // over a block are then a sum of the block's rows weighted by the query, with no sum across a vector.
    // Every block holds keysPerBlock keys but the last, so all keys are attended to: no causal mask.
    bool keysByBlock = false;
};

// How many keys one piece of a single query's attention scores.
constexpr int keysPerBlock = 256;

// Multi-head scaled dot-product attention over row-major [rows, d] matrices whose heads are consecutive
// column blocks of d / heads. With causalOffset >= 0, query i sees keys 0 .. causalOffset + i only.
// Work is split over (head, block of queries), so no [queries, keys] matrix of all heads is ever held; a
// single query splits over (head, block of keys) instead.
void full(ThreadPool& pool, const float* q, int queries, const KeysValues& kv, int keys, int d, int heads,
          float* out, int causalOffset = -1);
void full(ThreadPool& pool, const float* q, int queries, const float* k, const float* v, int keys, int d,
          int heads, float* out, int causalOffset = -1);

// Many queries against fp32 keys and values with no mask (the encoder's self-attention), in one pass per block
// of queries: blocks of keys are taken in turn with a running peak and sum per query, so no row of scores is
// ever held whole, and the products run on kernels of our own for the vector path. `work` holds
// workFloats(keys, d, heads) floats: the keys and values repacked block by block. At least one key.
std::size_t workFloats(int keys, int d, int heads);
// Whether `fused` runs on `path` for heads of this width (AVX2 or AVX-512, widths a multiple of 16 up to 128).
bool fusedRuns(half::Path path, int d, int heads);
void fused(ThreadPool& pool, half::Path path, const float* q, int queries, const float* k, const float* v,
           int keys, int d, int heads, float* out, float* work);
// fused where this processor runs it, otherwise full.
void unmasked(ThreadPool& pool, const float* q, int queries, const float* k, const float* v, int keys, int d,
              int heads, float* out, float* work);

} // namespace attention
} // namespace whisper
