#include "speech/diarization/VoiceStatistics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

VoiceStatistics::VoiceStatistics(const FrameFeatures& features, const std::vector<unsigned char>& speechFrames)
    : m_cepstra(features.cepstra)
{
    const auto frames = static_cast<std::size_t>(features.frameCount);
    const auto c = static_cast<std::size_t>(m_cepstra);
    m_count.assign(frames + 1, 0);
    m_voiced.assign(frames + 1, 0);
    m_sum.assign((frames + 1) * c, 0.0);
    m_square.assign((frames + 1) * c, 0.0);
    m_pitch.assign(frames + 1, 0.0);
    m_pitchSquare.assign(frames + 1, 0.0);
    for (std::size_t f = 0; f < frames; ++f) {
        const bool speech = speechFrames[f] != 0;
        const bool voiced = speech && features.voiced[f] != 0;
        m_count[f + 1] = m_count[f] + (speech ? 1 : 0);
        m_voiced[f + 1] = m_voiced[f] + (voiced ? 1 : 0);
        const double p = voiced ? features.logPitch[f] : 0.0;
        m_pitch[f + 1] = m_pitch[f] + p;
        m_pitchSquare[f + 1] = m_pitchSquare[f] + p * p;
        const float* x = features.cepstrumOf(static_cast<int>(f));
        for (std::size_t i = 0; i < c; ++i) {
            const double v = speech ? x[i] : 0.0;
            m_sum[(f + 1) * c + i] = m_sum[f * c + i] + v;
            m_square[(f + 1) * c + i] = m_square[f * c + i] + v * v;
        }
    }
}

int VoiceStatistics::speechFrames(int first, int last) const
{
    return m_count[static_cast<std::size_t>(last)] - m_count[static_cast<std::size_t>(first)];
}

bool VoiceStatistics::compute(int first, int last, const float* unvoicedPitch, float* out) const
{
    return computeOver({FrameSpan{first, last}}, unvoicedPitch, out);
}

bool VoiceStatistics::computeOver(const std::vector<FrameSpan>& spans, const float* unvoicedPitch, float* out) const
{
    const auto c = static_cast<std::size_t>(m_cepstra);
    std::vector<double> sum(c, 0.0), square(c, 0.0);
    double pitch = 0, pitchSquare = 0;
    int n = 0, voiced = 0;
    for (const FrameSpan& span : spans) {
        const auto a = static_cast<std::size_t>(span.first);
        const auto b = static_cast<std::size_t>(span.last);
        n += m_count[b] - m_count[a];
        voiced += m_voiced[b] - m_voiced[a];
        pitch += m_pitch[b] - m_pitch[a];
        pitchSquare += m_pitchSquare[b] - m_pitchSquare[a];
        for (std::size_t i = 0; i < c; ++i) {
            sum[i] += m_sum[b * c + i] - m_sum[a * c + i];
            square[i] += m_square[b * c + i] - m_square[a * c + i];
        }
    }
    if (n <= 0)
        return false;
    for (std::size_t i = 0; i < c; ++i) {
        const double mean = sum[i] / n;
        out[i] = static_cast<float>(mean);
        out[c + i] = static_cast<float>(std::sqrt(std::max(square[i] / n - mean * mean, 0.0)));
    }
    float* p = out + 2 * c;
    p[0] = static_cast<float>(double(voiced) / n);
    if (voiced > 0) {
        const double mean = pitch / voiced;
        p[1] = static_cast<float>(mean);
        p[2] = static_cast<float>(std::sqrt(std::max(pitchSquare / voiced - mean * mean, 0.0)));
    } else {
        p[1] = unvoicedPitch[0];
        p[2] = unvoicedPitch[1];
    }
    return true;
}

SpeakerEmbedder::SpeakerEmbedder(const ProjectionParameters& parameters) : m_p(parameters) {}

const float* SpeakerEmbedder::unvoicedPitch() const
{
    // The last two statistics are the pitch mean and spread.
    return m_p.mean.data() + m_p.inputDimension - 2;
}

void SpeakerEmbedder::embed(const float* statistics, float* out) const
{
    const auto in = static_cast<std::size_t>(m_p.inputDimension);
    double norm = 0;
    for (int row = 0; row < m_p.outputDimension; ++row) {
        const float* weights = m_p.matrix.data() + static_cast<std::size_t>(row) * in;
        double sum = 0;
        for (std::size_t i = 0; i < in; ++i)
            sum += double(weights[i]) * (statistics[i] - m_p.mean[i]);
        out[row] = static_cast<float>(sum);
        norm += sum * sum;
    }
    norm = std::sqrt(norm);
    const double scale = norm > 1e-12 ? 1.0 / norm : 0.0;
    for (int row = 0; row < m_p.outputDimension; ++row)
        out[row] = static_cast<float>(out[row] * scale);
}

float SpeakerEmbedder::distance(const float* a, const float* b) const
{
    double dot = 0;
    for (int i = 0; i < m_p.outputDimension; ++i)
        dot += double(a[i]) * b[i];
    const double angle = std::acos(std::clamp(dot, -1.0, 1.0));
    return static_cast<float>(1.0 - std::cos(std::min(std::numbers::pi, m_p.angleScale * angle)));
}

}  // namespace vesk
