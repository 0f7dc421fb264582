#pragma once

#include "speech/diarization/DiarizationModel.h"
#include "speech/diarization/SpeechActivityDetector.h"
#include "speech/diarization/VoiceStatistics.h"

#include <vector>

namespace vesk {

// Finds where the voice changes inside one stretch of speech: at every candidate frame the voice of the window
// before it is compared with the voice of the window after it, and the clearest peaks of that distance above the
// threshold become change points, never closer together than the minimum segment.
class SpeakerChangeDetector {
public:
    SpeakerChangeDetector(const ChangeParameters& parameters, double framesPerSecond, const VoiceStatistics& statistics,
                          const SpeakerEmbedder& embedder);

    // The region cut at its change points, in time order.
    std::vector<FrameSpan> split(const FrameSpan& region) const;
    // Segments longer than the maximum piece cut into equal pieces.
    std::vector<FrameSpan> pieces(const FrameSpan& segment) const;

private:
    float distanceAt(int frame, int window) const;

    ChangeParameters m_p;
    double m_framesPerSecond;
    const VoiceStatistics& m_statistics;
    const SpeakerEmbedder& m_embedder;
};

}  // namespace vesk
