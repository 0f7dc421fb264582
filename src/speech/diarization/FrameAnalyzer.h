#pragma once

#include "platform/SpeakerDiarizer.h"
#include "speech/diarization/DiarizationModel.h"
#include "speech/diarization/FftwPlan.h"

#include <vector>

namespace vesk {

// Per-frame measurements of one buffer: level, cepstrum and pitch. Frame f starts at sample f × hop.
struct FrameFeatures {
    int frameCount = 0;
    int cepstra = 0;
    std::vector<float> levelDb;    // mean power of the frame in dB below full scale
    std::vector<float> cepstrum;   // frameCount × cepstra, coefficients 1…cepstra
    std::vector<float> logPitch;   // natural log of the pitch in Hz; 0 for an unvoiced frame
    std::vector<unsigned char> voiced;

    const float* cepstrumOf(int frame) const { return cepstrum.data() + static_cast<std::size_t>(frame) * cepstra; }
};

// Splits a buffer into frames and measures each: the level from the plain frame, a mel cepstrum from a windowed
// power spectrum, and the pitch from a normalised autocorrelation. Frames are independent, so long buffers are
// shared out among worker threads.
class FrameAnalyzer {
public:
    explicit FrameAnalyzer(const FrameAnalysisParameters& parameters);

    FrameFeatures analyze(const float* samples, qsizetype count, int workers,
                          const DiarizationCancelFlag& cancelled = {}) const;

    static int frameCount(qsizetype sampleCount, const FrameAnalysisParameters& parameters);

private:
    struct Scratch;
    void analyzeRange(const float* samples, qsizetype count, int first, int last, FrameFeatures& out,
                      const DiarizationCancelFlag& cancelled) const;
    float levelOf(const float* samples, qsizetype count, qsizetype start) const;
    void cepstrumOf(const float* samples, qsizetype count, qsizetype start, Scratch& scratch, float* out) const;
    float pitchOf(const float* samples, qsizetype count, qsizetype centre, Scratch& scratch) const;

    FrameAnalysisParameters m_p;
    RealFft m_spectrumFft;
    RealFft m_pitchFft;
    std::vector<float> m_window;          // Hamming window of the cepstrum frames
    std::vector<float> m_pitchWindow;     // Hann window of the pitch frames
    std::vector<float> m_pitchWindowCorrelation;  // autocorrelation of that window, to undo its taper
    std::vector<int> m_melStart;          // first FFT bin of each mel band
    std::vector<std::vector<float>> m_melWeights;
    std::vector<float> m_dct;             // cepstra × melBands
    float m_dynamicRange = 0;             // the depth as a natural-log power ratio
    int m_minLag = 0;
    int m_maxLag = 0;
};

}  // namespace vesk
