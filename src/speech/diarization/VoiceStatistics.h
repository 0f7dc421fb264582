#pragma once

#include "speech/diarization/DiarizationModel.h"
#include "speech/diarization/FrameAnalyzer.h"
#include "speech/diarization/SpeechActivityDetector.h"

#include <vector>

namespace vesk {

// Running sums over the speech frames of a buffer, so that the voice statistics of any run of frames cost the
// same however long the run is: the change detector asks for thousands of overlapping runs.
class VoiceStatistics {
public:
    VoiceStatistics(const FrameFeatures& features, const std::vector<unsigned char>& speechFrames);

    int dimension() const { return 2 * m_cepstra + 3; }
    // Speech frames in [first, last).
    int speechFrames(int first, int last) const;
    // Writes dimension() values for [first, last): mean and spread of every cepstral coefficient, the voiced
    // share, mean and spread of the log pitch. Returns false (writing nothing) when the run holds no speech
    // frame; the pitch values are left as `unvoicedPitch` gives them when it holds no voiced frame.
    bool compute(int first, int last, const float* unvoicedPitch, float* out) const;
    // The same over the frames of several runs together.
    bool computeOver(const std::vector<FrameSpan>& spans, const float* unvoicedPitch, float* out) const;

private:
    int m_cepstra;
    std::vector<int> m_count;        // prefix counts of speech frames
    std::vector<int> m_voiced;       // prefix counts of voiced speech frames
    std::vector<double> m_sum;       // prefix sums, (frames + 1) × cepstra
    std::vector<double> m_square;
    std::vector<double> m_pitch;
    std::vector<double> m_pitchSquare;
};

// Maps voice statistics into the space where speakers are compared: centred, projected and scaled to unit
// length. Two embeddings are compared by the angle between them, widened by the projector's angle scale: the
// discriminant space has only a handful of directions in which voices really differ, so two different voices
// are seldom near-orthogonal there, and the widening puts the usual distance between two voices well above the
// clustering threshold while pieces of one voice stay close.
class SpeakerEmbedder {
public:
    explicit SpeakerEmbedder(const ProjectionParameters& parameters);
    int dimension() const { return m_p.outputDimension; }
    // The values the statistics should carry for the pitch when a run has no voiced frame: the mean, so that
    // they add nothing to the comparison.
    const float* unvoicedPitch() const;
    void embed(const float* statistics, float* out) const;
    // 1 − cos(min(π, scale × angle)), from 0 (same direction) to 2 (opposite).
    float distance(const float* a, const float* b) const;

private:
    ProjectionParameters m_p;
};


}  // namespace vesk
