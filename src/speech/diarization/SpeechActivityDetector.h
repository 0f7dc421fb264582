#pragma once

#include "speech/diarization/DiarizationModel.h"

#include <vector>

namespace vesk {

// A run of frames [first, last).
struct FrameSpan {
    int first = 0;
    int last = 0;
    int length() const { return last - first; }
    friend bool operator==(const FrameSpan&, const FrameSpan&) = default;
};

struct SpeechActivity {
    std::vector<unsigned char> speechFrames;  // per frame: loud enough to describe the voice
    std::vector<FrameSpan> regions;           // stretches of speech after bridging pauses and dropping bursts
};

// Finds speech by level. The threshold adapts to the recording: it lies between the level of the background (a
// low percentile of the frame levels) and that of loud speech (a high percentile), but never further below loud
// speech than a fixed depth, so quiet breaths and room noise of a clean recording stay out.
class SpeechActivityDetector {
public:
    SpeechActivityDetector(const ActivityParameters& parameters, double framesPerSecond);
    SpeechActivity detect(const std::vector<float>& levelDb) const;
    // The level from which a frame counts as speech; +infinity when the recording holds no speech at all.
    float threshold(const std::vector<float>& levelDb) const;

private:
    ActivityParameters m_p;
    double m_framesPerSecond;
};

}  // namespace vesk
