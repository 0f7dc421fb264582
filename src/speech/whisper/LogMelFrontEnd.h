#pragma once

#include <QString>
#include <cstdint>
#include <vector>

struct fftwf_plan_s;

namespace vesk {

class ComputePool;

// Settings of the front end, from the checkpoint's preprocessor_config.json (the published field names).
struct FrontEndSettings {
    int melBins = 80;        // feature_size
    int sampleRate = 16000;  // sampling_rate
    int fftSize = 400;       // n_fft
    int hopLength = 160;     // hop_length
    int chunkSeconds = 30;   // chunk_length

    std::int64_t windowSamples() const { return static_cast<std::int64_t>(sampleRate) * chunkSeconds; }
    int windowFrames() const { return static_cast<int>(windowSamples() / hopLength); }
    int frequencyBins() const { return fftSize / 2 + 1; }

    // Throws WhisperModelError naming `path` when the file is missing or its values cannot drive this front end
    // (the recogniser is fed 16 kHz audio).
    static FrontEndSettings read(const QString& path);
};

// The published log-mel features of one 30 s window: the audio zero-padded to the window, a centred short-time
// Fourier transform (periodic Hann window, reflected edges), power spectra through the mel filter bank, log10 of
// at least 1e-10, floored at 8 below the window's maximum, then (x + 4) / 4.
class LogMelFrontEnd {
public:
    // `filters` is [melBins × frequencyBins], row-major.
    LogMelFrontEnd(FrontEndSettings settings, std::vector<float> filters);
    ~LogMelFrontEnd();

    LogMelFrontEnd(const LogMelFrontEnd&) = delete;
    LogMelFrontEnd& operator=(const LogMelFrontEnd&) = delete;

    const FrontEndSettings& settings() const { return m_settings; }
    const std::vector<float>& filters() const { return m_filters; }

    // Features of the first `frames` frames of the window that starts with `samples` (at most one window of them
    // is read), time-major: [frames × melBins]. Frames that lie wholly in the padding cannot raise the window's
    // maximum, so when the frames asked for cover every sample (`framesCovering`), they equal the first frames of
    // the full window's features.
    std::vector<float> compute(ComputePool& pool, const float* samples, std::int64_t count, int frames) const;

    // The working arrays of `compute`, kept by a caller that computes again and again: allocated by the first call,
    // grown only by a longer one, and wholly overwritten by every call.
    struct Workspace {
        std::vector<float> power, features;
    };
    // The same into `workspace.features`, which it returns.
    const std::vector<float>& compute(ComputePool& pool, const float* samples, std::int64_t count, int frames, Workspace& workspace) const;

    // The number of leading frames whose analysis windows reach sample `count - 1`.
    int framesCovering(std::int64_t count) const;

private:
    FrontEndSettings m_settings;
    std::vector<float> m_filters;
    std::vector<float> m_hann;
    fftwf_plan_s* m_plan = nullptr;
};

}  // namespace vesk
