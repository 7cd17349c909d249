#pragma once

#include <cstddef>
#include <cstdint>

namespace whisper {

// How the elements of a weight matrix are held.
enum class Storage { f32, f16, bf16 };

namespace half {

// Which implementation runs: plain C++ everywhere, or AVX2 + FMA + F16C where the processor has them. The
// vector code sits in a translation unit of its own, so the library never needs AVX2 to start.
enum class Path { scalar, vector };
Path bestPath(); // vector when the processor and the OS support AVX2, FMA and F16C

// y[i * ldy + j] = x[i * ldx ...] . w[j * ldw ...] over `in` elements, for i < m, j < rows (plus y's old value
// when accumulate): a matrix of 16-bit floats (f16 or bf16), widened as it is read, times fp32 rows, summed
// in fp32.
void product(Path path, Storage format, const float* x, int m, int ldx, const uint16_t* w, int rows, int in,
             int ldw, float* y, int ldy, bool accumulate);

// out[i] = sum over j < n of p[j] * v[j * ldv + i], for i < width: rows of 16-bit floats weighted and added
// (attention's softmax times its values).
void weightedSum(Path path, Storage format, const float* p, int n, const uint16_t* v, int width, int ldv,
                 float* out);

// Widens n 16-bit floats to fp32 (exact).
void widen(Path path, Storage format, const uint16_t* in, float* out, std::size_t n);

// Rounds n fp32 values to the nearest 16-bit float, ties to even; values past the f16 range become
// infinities. Both paths give the same bits.
void narrow(Path path, Storage format, const float* in, uint16_t* out, std::size_t n);

// Whether every value rounds to a finite f16 (or was infinite already).
bool fitsF16(const float* values, std::size_t n);

float toFloat(Storage format, uint16_t bits);
uint16_t fromFloat(Storage format, float value);

} // namespace half
} // namespace whisper
