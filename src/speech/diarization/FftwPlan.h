#pragma once

#include <complex>
#include <memory>
#include <vector>

namespace vesk {

// A single-precision real-to-complex FFT of one size, planned once and then run from any number of threads at
// the same time (each call brings its own buffers). The planner itself is made thread-safe for the whole process
// on first use, so engines on worker threads and feature code on the GUI thread can plan side by side.
class RealFft {
public:
    explicit RealFft(int size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int size() const { return m_size; }
    int binCount() const { return m_size / 2 + 1; }
    bool isValid() const { return m_forward != nullptr && m_inverse != nullptr; }

    // `input` holds size() values; `output` receives binCount() values (textbook DFT, unscaled).
    void forward(const float* input, std::complex<float>* output) const;
    // The inverse of forward() without the 1/size scaling; `spectrum` is overwritten by the transform.
    void inverse(std::complex<float>* spectrum, float* output) const;

private:
    int m_size;
    void* m_forward = nullptr;
    void* m_inverse = nullptr;
};

// Buffers for the new-array execution interface: FFTW wants SIMD-aligned memory for the plan's speed.
template <typename T>
struct FftwBuffer {
    explicit FftwBuffer(std::size_t count);
    ~FftwBuffer();
    FftwBuffer(const FftwBuffer&) = delete;
    FftwBuffer& operator=(const FftwBuffer&) = delete;
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    std::size_t size() const { return m_count; }

private:
    T* m_data;
    std::size_t m_count;
};

extern template struct FftwBuffer<float>;
extern template struct FftwBuffer<std::complex<float>>;

}  // namespace vesk
