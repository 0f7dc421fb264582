#include "speech/whisper/HalfKernels.h"

#include "speech/whisper/ActivationMath.h"
#include "speech/whisper/HalfKernelSets.h"

#include <cstring>
#include <initializer_list>

namespace vesk {

namespace HalfPrecision {

Half fromFloat(float value)
{
    // Rounding is done by the float unit itself: for a result below the smallest normal float16, adding a constant
    // whose exponent puts the float16's last bit at the float32's last bit rounds there; for normal results, the
    // bits below the float16's mantissa are rounded by adding half a unit minus one plus the kept bit's parity.
    constexpr std::uint32_t infinityBits = 255u << 23;
    constexpr std::uint32_t firstOverflow = (127u + 16u) << 23;
    constexpr std::uint32_t smallestNormal = 113u << 23;
    constexpr std::uint32_t subnormalMagicBits = ((127u - 15u) + (23u - 10u) + 1u) << 23;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t sign = bits & 0x80000000u;
    bits ^= sign;
    std::uint32_t half;
    if (bits >= firstOverflow) {
        half = bits > infinityBits ? 0x7e00u : 0x7c00u;
    } else if (bits < smallestNormal) {
        float magic;
        std::memcpy(&magic, &subnormalMagicBits, sizeof magic);
        float shifted;
        std::memcpy(&shifted, &bits, sizeof shifted);
        shifted += magic;
        std::uint32_t shiftedBits;
        std::memcpy(&shiftedBits, &shifted, sizeof shiftedBits);
        half = shiftedBits - subnormalMagicBits;
    } else {
        const std::uint32_t odd = (bits >> 13) & 1u;
        bits += ((15u - 127u) << 23) + 0xfffu + odd;
        half = bits >> 13;
    }
    return static_cast<Half>(half | (sign >> 16));
}

float toFloat(Half value)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(value & 0x8000u) << 16;
    const std::uint32_t exponent = (value >> 10) & 0x1fu;
    const std::uint32_t mantissa = value & 0x3ffu;
    std::uint32_t bits;
    if (exponent == 0x1fu) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    } else {
        // Zero or subnormal: mantissa · 2^-24, exact in a float.
        const float magnitude = static_cast<float>(mantissa) * 5.9604644775390625e-8f;
        std::memcpy(&bits, &magnitude, sizeof bits);
        bits |= sign;
    }
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

const HalfKernels* kernelsFor(InstructionSet set)
{
    switch (set) {
    case InstructionSet::portable:
        return &HalfKernelSets::portable;
#if defined(__x86_64__)
    case InstructionSet::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c")
                   ? &HalfKernelSets::avx2
                   : nullptr;
    case InstructionSet::avx512:
        // Its file is built with AVX2, FMA and F16C as well. Every processor with AVX-512 has them; they are checked
        // anyway, since a hypervisor may hide features one by one.
        return kernelsFor(InstructionSet::avx2) && __builtin_cpu_supports("avx512f") ? &HalfKernelSets::avx512 : nullptr;
#else
    case InstructionSet::avx2:
    case InstructionSet::avx512:
        return nullptr;
#endif
    }
    return nullptr;
}

const HalfKernels& kernels()
{
    static const HalfKernels* const best = [] {
        for (InstructionSet set : {InstructionSet::avx512, InstructionSet::avx2}) {
            if (const HalfKernels* k = kernelsFor(set))
                return k;
        }
        return &HalfKernelSets::portable;
    }();
    return *best;
}

}  // namespace HalfPrecision

namespace {

void widen(const Half* h, float* f, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i)
        f[i] = HalfPrecision::toFloat(h[i]);
}

void narrow(const float* f, Half* h, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i)
        h[i] = HalfPrecision::fromFloat(f[i]);
}

void rowDots(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* x, float* y)
{
    for (std::int64_t r = 0; r < rows; ++r) {
        const Half* row = m + r * stride;
        float sum = 0.0f;
        for (std::int64_t c = 0; c < columns; ++c)
            sum += HalfPrecision::toFloat(row[c]) * x[c];
        y[r] = sum;
    }
}

void rowDotsOfVectors(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* x, std::int64_t vectors,
                      float* y, std::int64_t yStride)
{
    for (std::int64_t v = 0; v < vectors; ++v)
        rowDots(m, stride, rows, columns, x + v * columns, y + v * yStride);
}

void weightedRowSum(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* p, float* y)
{
    for (std::int64_t c = 0; c < columns; ++c)
        y[c] = 0.0f;
    for (std::int64_t r = 0; r < rows; ++r) {
        const Half* row = m + r * stride;
        for (std::int64_t c = 0; c < columns; ++c)
            y[c] += p[r] * HalfPrecision::toFloat(row[c]);
    }
}

}  // namespace

const HalfKernels HalfKernelSets::portable{"portable", widen, narrow, rowDots, rowDotsOfVectors, weightedRowSum, rowDots, ActivationLoops::largest,
                                            ActivationLoops::exponentiate, ActivationLoops::gelu};

}  // namespace vesk
