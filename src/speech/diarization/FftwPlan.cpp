#include "speech/diarization/FftwPlan.h"

#include <fftw3.h>
#include <cstring>
#include <mutex>
#include <new>

namespace vesk {

namespace {

void makePlannerThreadSafe()
{
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

}  // namespace

RealFft::RealFft(int size) : m_size(size)
{
    if (size < 2 || size % 2 != 0)
        return;
    makePlannerThreadSafe();
    // Planning needs buffers of the right alignment; the plans are then run on the callers' own buffers.
    FftwBuffer<float> real(static_cast<std::size_t>(size));
    FftwBuffer<std::complex<float>> complex(static_cast<std::size_t>(binCount()));
    auto* c = reinterpret_cast<fftwf_complex*>(complex.data());
    m_forward = fftwf_plan_dft_r2c_1d(size, real.data(), c, FFTW_ESTIMATE);
    m_inverse = fftwf_plan_dft_c2r_1d(size, c, real.data(), FFTW_ESTIMATE);
}

RealFft::~RealFft()
{
    if (m_forward)
        fftwf_destroy_plan(static_cast<fftwf_plan>(m_forward));
    if (m_inverse)
        fftwf_destroy_plan(static_cast<fftwf_plan>(m_inverse));
}

void RealFft::forward(const float* input, std::complex<float>* output) const
{
    // FFTW's new-array execution does not write to the input of an out-of-place r2c transform.
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(m_forward), const_cast<float*>(input),
                          reinterpret_cast<fftwf_complex*>(output));
}

void RealFft::inverse(std::complex<float>* spectrum, float* output) const
{
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(m_inverse), reinterpret_cast<fftwf_complex*>(spectrum), output);
}

template <typename T>
FftwBuffer<T>::FftwBuffer(std::size_t count)
    : m_data(static_cast<T*>(fftwf_malloc(sizeof(T) * (count == 0 ? 1 : count)))), m_count(count)
{
    if (!m_data)
        throw std::bad_alloc();
    std::memset(static_cast<void*>(m_data), 0, sizeof(T) * (count == 0 ? 1 : count));
}

template <typename T>
FftwBuffer<T>::~FftwBuffer()
{
    fftwf_free(m_data);
}

template struct FftwBuffer<float>;
template struct FftwBuffer<std::complex<float>>;

}  // namespace vesk
