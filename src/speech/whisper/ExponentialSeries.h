#pragma once

// e^x = 2^n · e^f with n = round(x·log2 e) and |f| ≤ ln2/2; e^f from its Taylor polynomial of degree 7, 2^n written
// straight into the exponent bits. The scalar form (TensorOps::exponential) and the vector kernels share these.
namespace vesk::ExponentialSeries {

inline constexpr float log2e = 1.44269504088896341f;
// ln 2 in two parts, the first exact in few bits, so n · ln 2 loses nothing for any n that can occur.
inline constexpr float ln2High = 0.693359375f;
inline constexpr float ln2Low = -2.12194440e-4f;
inline constexpr float lowest = -87.0f;  // below this e^x is under the smallest normal float; it is taken as 0
inline constexpr float highest = 88.0f;
inline constexpr float roundingShift = 12582912.0f;  // 1.5 · 2^23: adding and subtracting it rounds to an integer
inline constexpr int exponentBias = 127;
inline constexpr int mantissaBits = 23;
// 1/7!, 1/6!, … 1/1!, 1/0!: Horner's rule from the highest power down.
inline constexpr float coefficients[] = {1.0f / 5040.0f, 1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 6.0f, 0.5f, 1.0f, 1.0f};

}  // namespace vesk::ExponentialSeries
