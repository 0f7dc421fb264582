#include "speech/diarization/SpeakerChangeDetector.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {
// A window needs this share of speech frames for its voice to be compared at all.
constexpr double kMinimumSpeechShare = 0.25;
}

SpeakerChangeDetector::SpeakerChangeDetector(const ChangeParameters& parameters, double framesPerSecond,
                                             const VoiceStatistics& statistics, const SpeakerEmbedder& embedder)
    : m_p(parameters), m_framesPerSecond(framesPerSecond), m_statistics(statistics), m_embedder(embedder)
{
}

float SpeakerChangeDetector::distanceAt(int frame, int window) const
{
    const int minimumSpeech = std::max(1, static_cast<int>(std::ceil(window * kMinimumSpeechShare)));
    if (m_statistics.speechFrames(frame - window, frame) < minimumSpeech
        || m_statistics.speechFrames(frame, frame + window) < minimumSpeech)
        return 0.0f;
    const auto dimension = static_cast<std::size_t>(m_statistics.dimension());
    std::vector<float> before(dimension), after(dimension);
    const auto embedded = static_cast<std::size_t>(m_embedder.dimension());
    std::vector<float> a(embedded), b(embedded);
    m_statistics.compute(frame - window, frame, m_embedder.unvoicedPitch(), before.data());
    m_statistics.compute(frame, frame + window, m_embedder.unvoicedPitch(), after.data());
    m_embedder.embed(before.data(), a.data());
    m_embedder.embed(after.data(), b.data());
    return m_embedder.distance(a.data(), b.data());
}

std::vector<FrameSpan> SpeakerChangeDetector::split(const FrameSpan& region) const
{
    const int window = std::max(1, static_cast<int>(std::lround(m_p.window * m_framesPerSecond)));
    const int step = std::max(1, static_cast<int>(std::lround(m_p.step * m_framesPerSecond)));
    const int minimumSegment = std::max(window, static_cast<int>(std::lround(m_p.minimumSegment * m_framesPerSecond)));
    if (region.length() < 2 * minimumSegment)
        return {region};

    struct Candidate {
        int frame;
        float distance;
    };
    std::vector<Candidate> candidates;
    for (int t = region.first + minimumSegment; t <= region.last - minimumSegment; t += step) {
        const float d = distanceAt(t, window);
        if (d >= m_p.threshold)
            candidates.push_back({t, d});
    }
    // The clearest changes first; a weaker one close to an accepted change is the same change seen again.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.distance > y.distance; });
    std::vector<int> cuts;
    for (const Candidate& candidate : candidates) {
        const bool clear = std::all_of(cuts.begin(), cuts.end(), [&](int cut) {
            return std::abs(cut - candidate.frame) >= minimumSegment;
        });
        if (clear)
            cuts.push_back(candidate.frame);
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<FrameSpan> out;
    int start = region.first;
    for (int cut : cuts) {
        out.push_back({start, cut});
        start = cut;
    }
    out.push_back({start, region.last});
    return out;
}

std::vector<FrameSpan> SpeakerChangeDetector::pieces(const FrameSpan& segment) const
{
    const int maximum = std::max(1, static_cast<int>(std::lround(m_p.maximumPiece * m_framesPerSecond)));
    const int count = std::max(1, (segment.length() + maximum - 1) / maximum);
    std::vector<FrameSpan> out;
    for (int i = 0; i < count; ++i)
        out.push_back({segment.first + static_cast<int>(static_cast<qint64>(segment.length()) * i / count),
                       segment.first + static_cast<int>(static_cast<qint64>(segment.length()) * (i + 1) / count)});
    return out;
}

}  // namespace vesk
