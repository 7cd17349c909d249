#include "whisper/HalfPrecision.h"

#include <array>
#include <bit>
#include <cmath>
#include <cpuid.h>
#include <cstring>
#include <memory>
#include <utility>

namespace whisper::half {

// The vector implementations (HalfPrecisionAvx2.cpp, HalfPrecisionAvx512.cpp); only called once the processor
// was found to have what they use.
void productAvx2(Storage format, const float* x, int m, int ldx, const uint16_t* w, int rows, int in, int ldw,
                 float* y, int ldy, bool accumulate);
void weightedSumAvx2(Storage format, const float* p, int n, const uint16_t* v, int width, int ldv, float* out);
void widenAvx2(Storage format, const uint16_t* in, float* out, std::size_t n);
void narrowAvx2(Storage format, const float* in, uint16_t* out, std::size_t n);
void productAvx512(Storage format, const float* x, int m, int ldx, const uint16_t* w, int rows, int in, int ldw,
                   float* y, int ldy, bool accumulate);
void weightedSumAvx512(Storage format, const float* p, int n, const uint16_t* v, int width, int ldv, float* out);
void widenAvx512(Storage format, const uint16_t* in, float* out, std::size_t n);
void narrowAvx512(Storage format, const float* in, uint16_t* out, std::size_t n, bool nativeBf16);

namespace {

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 0x1f;
    uint32_t mantissa = h & 0x3ff;
    uint32_t bits;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000 | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal half: normalise into a float.
        exponent = 113;
        while (!(mantissa & 0x400)) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3ff) << 13);
    }
    return std::bit_cast<float>(bits);
}

uint16_t floatToHalf(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const auto sign = uint16_t((bits >> 16) & 0x8000);
    uint32_t magnitude = bits & 0x7fffffff;
    if (magnitude > 0x7f800000) // NaN stays a quiet NaN, keeping the top of its payload
        return uint16_t(sign | 0x7e00 | ((magnitude >> 13) & 0x3ff));
    if (magnitude >= 0x47800000) // 65536 and beyond: past the largest half even before rounding
        return uint16_t(sign | 0x7c00);
    if (magnitude < 0x38800000) {
        // Subnormal or zero in half: adding 0.5 lines the half's 10 fraction bits up with the float's lowest
        // ones, and the float addition itself rounds to nearest even.
        const float shifted = std::bit_cast<float>(magnitude) + 0.5f;
        return uint16_t(sign | (std::bit_cast<uint32_t>(shifted) - 0x3f000000));
    }
    // Normal: rebias the exponent and round the 13 dropped bits to nearest even; a carry out of the fraction
    // correctly bumps the exponent, up to infinity for 65520 and above.
    const uint32_t odd = (magnitude >> 13) & 1;
    magnitude += 0xc8000fffu + odd; // (15 - 127) << 23 plus the rounding bias
    return uint16_t(sign | (magnitude >> 13));
}

float bfloatToFloat(uint16_t h) {
    return std::bit_cast<float>(uint32_t(h) << 16);
}

uint16_t floatToBfloat(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if ((bits & 0x7fffffff) > 0x7f800000)
        return uint16_t((bits >> 16) | 0x40);
    return uint16_t((bits + 0x7fff + ((bits >> 16) & 1)) >> 16);
}

// Every f16 value widened once: the plain path then costs a load per element instead of a branchy conversion.
const float* halfTable() {
    static const std::unique_ptr<float[]> table = [] {
        auto t = std::make_unique<float[]>(65536);
        for (uint32_t i = 0; i < 65536; ++i)
            t[i] = halfToFloat(uint16_t(i));
        return t;
    }();
    return table.get();
}

Features readFeatures() {
    Features f;
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return f;
    f.fma = c & (1u << 12);
    f.f16c = c & (1u << 29);
    const bool osxsave = c & (1u << 27), avx = c & (1u << 28);
    if (osxsave && avx) {
        unsigned lo, hi;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        f.osYmm = (lo & 0x6) == 0x6;   // SSE and AVX state
        f.osZmm = (lo & 0xe6) == 0xe6; // and the mask registers and all 32 ZMM registers
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        f.avx2 = b & (1u << 5);
        f.avx512f = b & (1u << 16);
        f.avx512dq = b & (1u << 17);
        f.avx512bw = b & (1u << 30);
        f.avx512vl = b & (1u << 31);
        f.avx512fp16 = d & (1u << 23);
    }
    if (__get_cpuid_count(7, 1, &a, &b, &c, &d))
        f.avx512bf16 = a & (1u << 5);
    return f;
}

template <typename Widen>
void productScalar(Widen widen, const float* x, int m, int ldx, const uint16_t* w, int rows, int in, int ldw,
                   float* y, int ldy, bool accumulate) {
    for (int j = 0; j < rows; ++j) {
        const uint16_t* row = w + std::size_t(j) * ldw;
        for (int i = 0; i < m; ++i) {
            const float* xi = x + std::size_t(i) * ldx;
            float sum = 0.0f;
            for (int k = 0; k < in; ++k)
                sum += xi[k] * widen(row[k]);
            float& out = y[std::size_t(i) * ldy + j];
            out = accumulate ? out + sum : sum;
        }
    }
}

} // namespace

// On the bits, so that it vectorises: a magnitude from 65520 (the first that rounds past f16's largest) up
// to but not including infinity does not fit; infinities and NaNs do. Every window's cross-attention keys and
// values pass through here, 28 million values for whisper-small, so it is built for wider vectors too.
__attribute__((target_clones("default", "avx2", "avx512f"))) bool fitsF16(const float* values, std::size_t n) {
    constexpr uint32_t first = 0x477ff000, infinity = 0x7f800000; // 65520.0f, +inf
    uint32_t outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        bits &= 0x7fffffff;
        outside |= uint32_t(bits - first < infinity - first);
    }
    return outside == 0;
}

float toFloat(Storage format, uint16_t bits) {
    return format == Storage::bf16 ? bfloatToFloat(bits) : halfToFloat(bits);
}

uint16_t fromFloat(Storage format, float value) {
    return format == Storage::bf16 ? floatToBfloat(value) : floatToHalf(value);
}

Features cpuFeatures() {
    static const Features features = readFeatures();
    return features;
}

bool canRun(Path path, const Features& f) {
    const bool avx2 = f.avx2 && f.fma && f.f16c && f.osYmm;
    const bool avx512 = avx2 && f.avx512f && f.avx512bw && f.avx512dq && f.avx512vl && f.osZmm;
    switch (path) {
    case Path::scalar:
        return true;
    case Path::avx2:
        return avx2;
    case Path::avx512:
        return avx512;
    case Path::avx512bf16:
        return avx512 && f.avx512bf16;
    }
    return false;
}

Path choosePath(const Features& f) {
    for (Path path : {Path::avx512bf16, Path::avx512, Path::avx2})
        if (canRun(path, f))
            return path;
    return Path::scalar;
}

Path bestPath() {
    static const Path path = choosePath(cpuFeatures());
    return path;
}

const char* pathName(Path path) {
    switch (path) {
    case Path::scalar:
        return "scalar";
    case Path::avx2:
        return "avx2";
    case Path::avx512:
        return "avx512";
    case Path::avx512bf16:
        return "avx512bf16";
    }
    return "?";
}

std::string describe(const Features& f) {
    const std::pair<bool, const char*> named[] = {
        {f.avx2, "avx2"},         {f.fma, "fma"},           {f.f16c, "f16c"},
        {f.avx512f, "avx512f"},   {f.avx512bw, "avx512bw"}, {f.avx512dq, "avx512dq"},
        {f.avx512vl, "avx512vl"}, {f.avx512bf16, "avx512_bf16"}, {f.avx512fp16, "avx512_fp16"}};
    std::string out;
    for (const auto& [present, name] : named)
        if (present)
            out += (out.empty() ? "" : " ") + std::string(name);
    if (f.avx2 && !f.osYmm)
        out += " (256-bit registers not enabled by the OS)";
    else if (f.avx512f && !f.osZmm)
        out += " (512-bit registers not enabled by the OS)";
    return out.empty() ? "none" : out;
}

void product(Path path, Storage format, const float* x, int m, int ldx, const uint16_t* w, int rows, int in,
             int ldw, float* y, int ldy, bool accumulate) {
    if (path == Path::avx512 || path == Path::avx512bf16)
        return productAvx512(format, x, m, ldx, w, rows, in, ldw, y, ldy, accumulate);
    if (path == Path::avx2)
        return productAvx2(format, x, m, ldx, w, rows, in, ldw, y, ldy, accumulate);
    if (format == Storage::bf16)
        return productScalar(bfloatToFloat, x, m, ldx, w, rows, in, ldw, y, ldy, accumulate);
    const float* table = halfTable();
    productScalar([table](uint16_t h) { return table[h]; }, x, m, ldx, w, rows, in, ldw, y, ldy, accumulate);
}

void weightedSum(Path path, Storage format, const float* p, int n, const uint16_t* v, int width, int ldv,
                 float* out) {
    if (path == Path::avx512 || path == Path::avx512bf16)
        return weightedSumAvx512(format, p, n, v, width, ldv, out);
    if (path == Path::avx2)
        return weightedSumAvx2(format, p, n, v, width, ldv, out);
    for (int i = 0; i < width; ++i)
        out[i] = 0.0f;
    for (int j = 0; j < n; ++j) {
        const uint16_t* row = v + std::size_t(j) * ldv;
        for (int i = 0; i < width; ++i)
            out[i] += p[j] * toFloat(format, row[i]);
    }
}

void widen(Path path, Storage format, const uint16_t* in, float* out, std::size_t n) {
    if (path == Path::avx512 || path == Path::avx512bf16)
        return widenAvx512(format, in, out, n);
    if (path == Path::avx2)
        return widenAvx2(format, in, out, n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = toFloat(format, in[i]);
}

void narrow(Path path, Storage format, const float* in, uint16_t* out, std::size_t n) {
    if (path == Path::avx512 || path == Path::avx512bf16)
        return narrowAvx512(format, in, out, n, path == Path::avx512bf16);
    if (path == Path::avx2)
        return narrowAvx2(format, in, out, n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = fromFloat(format, in[i]);
}

} // namespace whisper::half
