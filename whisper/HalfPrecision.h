#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace whisper {

// How the elements of a weight matrix are held.
enum class Storage { f32, f16, bf16 };

namespace half {

// Which implementation runs. The vector code sits in translation units of their own, built for the
// instructions they use, so the library never needs more than x86-64 to start:
//  - avx2: AVX2, FMA and F16C, 8 values a vector;
//  - avx512: AVX-512 F/BW/DQ/VL, 16 values a vector, tails done with masks instead of scalar loops;
//  - avx512bf16: avx512, narrowing to bf16 with the processor's own conversion.
// Products and sums stay in fp32 on every path: the processors' 16-bit dot products would round the fp32
// operand, and their half-precision arithmetic would lose most of its bits.
enum class Path { scalar, avx2, avx512, avx512bf16 };

// What the processor and the operating system offer, as far as the paths care.
struct Features {
    bool avx2 = false, fma = false, f16c = false;
    bool avx512f = false, avx512bw = false, avx512dq = false, avx512vl = false;
    bool avx512bf16 = false, avx512fp16 = false;
    bool osYmm = false, osZmm = false; // the OS saves the 256-bit / the 512-bit and mask registers
};
Features cpuFeatures(); // this processor's, read once
// The fastest path the features allow, and whether they allow a given one.
Path choosePath(const Features& features);
bool canRun(Path path, const Features& features);
Path bestPath(); // choosePath(cpuFeatures())
const char* pathName(Path path);
// The features that are present, by their usual names ("avx2 fma f16c avx512f ..."); "none" when none is.
std::string describe(const Features& features);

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
// infinities. Every path gives the same bits.
void narrow(Path path, Storage format, const float* in, uint16_t* out, std::size_t n);

// Whether every value rounds to a finite f16 (or was infinite already).
bool fitsF16(const float* values, std::size_t n);

float toFloat(Storage format, uint16_t bits);
uint16_t fromFloat(Storage format, float value);

} // namespace half
} // namespace whisper
