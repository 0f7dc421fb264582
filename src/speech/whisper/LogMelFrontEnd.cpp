#include "speech/whisper/LogMelFrontEnd.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/TensorOps.h"
#include "speech/whisper/WhisperCheckpointFiles.h"
#include "speech/whisper/WhisperError.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <utility>

namespace vesk {

namespace {

// FFTW's planner is not thread-safe; plans are made and destroyed under this lock, executed freely.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

constexpr float powerFloor = 1e-10f;
constexpr float dynamicRange = 8.0f;  // in log10 units
constexpr float featureOffset = 4.0f;
constexpr float featureScale = 4.0f;
constexpr int expectedSampleRate = 16000;

}  // namespace

FrontEndSettings FrontEndSettings::read(const QString& path)
{
    const QJsonObject json = WhisperCheckpointFiles::readJsonObject(path);
    const auto integer = [&](const char* key, int fallback) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isUndefined())
            return fallback;
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number < 1 || number != static_cast<int>(number))
            throw WhisperModelError(QStringLiteral("The model file %1 has an invalid \"%2\".").arg(path, QLatin1String(key)));
        return static_cast<int>(number);
    };
    FrontEndSettings s;
    s.melBins = integer("feature_size", s.melBins);
    s.sampleRate = integer("sampling_rate", s.sampleRate);
    s.fftSize = integer("n_fft", s.fftSize);
    s.hopLength = integer("hop_length", s.hopLength);
    s.chunkSeconds = integer("chunk_length", s.chunkSeconds);
    if (s.sampleRate != expectedSampleRate)
        throw WhisperModelError(QStringLiteral("The model file %1 expects %2 Hz audio; the recogniser is fed 16000 Hz.")
                                    .arg(path)
                                    .arg(s.sampleRate));
    if (s.fftSize < 2 || s.fftSize % 2 != 0 || s.windowSamples() <= s.fftSize)
        throw WhisperModelError(QStringLiteral("The model file %1 describes an impossible front end.").arg(path));
    return s;
}

LogMelFrontEnd::LogMelFrontEnd(FrontEndSettings settings, std::vector<float> filters)
    : m_settings(settings), m_filters(std::move(filters)), m_hann(static_cast<std::size_t>(settings.fftSize))
{
    const int n = m_settings.fftSize;
    for (int i = 0; i < n; ++i)
        m_hann[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    std::lock_guard guard(plannerLock());
    float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(m_settings.frequencyBins()));
    m_plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE | FFTW_UNALIGNED);
    fftwf_free(in);
    fftwf_free(out);
}

LogMelFrontEnd::~LogMelFrontEnd()
{
    std::lock_guard guard(plannerLock());
    fftwf_destroy_plan(m_plan);
}

int LogMelFrontEnd::framesCovering(std::int64_t count) const
{
    if (count <= 0)
        return 1;
    const std::int64_t last = (count - 1 + m_settings.fftSize / 2) / m_settings.hopLength;
    return static_cast<int>(std::min<std::int64_t>(last + 1, m_settings.windowFrames()));
}

std::vector<float> LogMelFrontEnd::compute(ComputePool& pool, const float* samples, std::int64_t count, int frames) const
{
    Workspace workspace;
    compute(pool, samples, count, frames, workspace);
    return std::move(workspace.features);
}

const std::vector<float>& LogMelFrontEnd::compute(ComputePool& pool, const float* samples, std::int64_t count, int frames,
                                                  Workspace& workspace) const
{
    const int n = m_settings.fftSize;
    const int bins = m_settings.frequencyBins();
    const int hop = m_settings.hopLength;
    const std::int64_t length = m_settings.windowSamples();
    count = std::clamp<std::int64_t>(count, 0, length);
    frames = std::clamp(frames, 1, m_settings.windowFrames());

    // The window's signal: the samples, then zeros; beyond either end it is reflected, as the centred transform
    // of the published front end does.
    const auto sampleAt = [&](std::int64_t i) {
        if (i < 0)
            i = -i;
        if (i >= length)
            i = 2 * (length - 1) - i;
        return i < count ? samples[i] : 0.0f;
    };

    std::vector<float>& power = workspace.power;
    power.resize(static_cast<std::size_t>(frames) * bins);
    pool.parallelFor(frames, 16, [&](std::int64_t begin, std::int64_t end) {
        std::vector<float> frame(static_cast<std::size_t>(n));
        std::vector<float> interleaved(static_cast<std::size_t>(bins) * 2);
        auto* spectrum = reinterpret_cast<fftwf_complex*>(interleaved.data());
        for (std::int64_t t = begin; t < end; ++t) {
            const std::int64_t start = t * hop - n / 2;
            for (int j = 0; j < n; ++j)
                frame[j] = sampleAt(start + j) * m_hann[j];
            fftwf_execute_dft_r2c(m_plan, frame.data(), spectrum);
            float* row = power.data() + t * bins;
            for (int b = 0; b < bins; ++b)
                row[b] = spectrum[b][0] * spectrum[b][0] + spectrum[b][1] * spectrum[b][1];
        }
    });

    const int mels = m_settings.melBins;
    std::vector<float>& features = workspace.features;
    features.resize(static_cast<std::size_t>(frames) * mels);
    const LinearWeights bank{m_filters.data(), nullptr, bins, mels};
    TensorOps::linear(pool, power.data(), frames, bank, features.data());
    float top = -std::numeric_limits<float>::infinity();
    for (float& value : features) {
        value = std::log10(std::max(value, powerFloor));
        top = std::max(top, value);
    }
    const float floor = top - dynamicRange;
    for (float& value : features)
        value = (std::max(value, floor) + featureOffset) / featureScale;
    return features;
}

}  // namespace vesk
