#include "speech/diarization/SpeechActivityDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

float percentile(std::vector<float> values, float fraction)
{
    const auto index = static_cast<std::size_t>(std::clamp<double>(std::floor(fraction * (values.size() - 1)), 0,
                                                                   double(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

}  // namespace

SpeechActivityDetector::SpeechActivityDetector(const ActivityParameters& parameters, double framesPerSecond)
    : m_p(parameters), m_framesPerSecond(framesPerSecond)
{
}

float SpeechActivityDetector::threshold(const std::vector<float>& levelDb) const
{
    if (levelDb.empty())
        return std::numeric_limits<float>::infinity();
    const float floor = percentile(levelDb, m_p.floorPercentile);
    const float peak = percentile(levelDb, m_p.peakPercentile);
    if (peak < m_p.minimumPeakDb)
        return std::numeric_limits<float>::infinity();
    return std::max(floor + m_p.thresholdRatio * (peak - floor), peak - m_p.maxDepthDb);
}

SpeechActivity SpeechActivityDetector::detect(const std::vector<float>& levelDb) const
{
    SpeechActivity out;
    const float level = threshold(levelDb);
    out.speechFrames.resize(levelDb.size());
    for (std::size_t i = 0; i < levelDb.size(); ++i)
        out.speechFrames[i] = levelDb[i] >= level ? 1 : 0;

    std::vector<FrameSpan> runs;
    const int frames = static_cast<int>(levelDb.size());
    for (int i = 0; i < frames;) {
        if (!out.speechFrames[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        int end = i;
        while (end < frames && out.speechFrames[static_cast<std::size_t>(end)])
            ++end;
        runs.push_back({i, end});
        i = end;
    }

    // Bridge short pauses first: words of one sentence are separate runs, and only together are they long enough
    // to survive the minimum.
    const int bridge = static_cast<int>(std::lround(m_p.minimumSilence * m_framesPerSecond));
    const int minimum = static_cast<int>(std::lround(m_p.minimumSpeech * m_framesPerSecond));
    std::vector<FrameSpan> bridged;
    for (const FrameSpan& run : runs) {
        if (!bridged.empty() && run.first - bridged.back().last < bridge)
            bridged.back().last = run.last;
        else
            bridged.push_back(run);
    }
    for (const FrameSpan& region : bridged)
        if (region.length() >= std::max(minimum, 1))
            out.regions.push_back(region);
    return out;
}

}  // namespace vesk
