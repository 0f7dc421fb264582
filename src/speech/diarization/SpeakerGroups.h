#pragma once

#include "speech/diarization/VoiceStatistics.h"

#include <vector>

namespace vesk {

// The groups the clustering found, each with its speech time and the weighted mean direction of its pieces.
class SpeakerGroups {
public:
    explicit SpeakerGroups(const SpeakerEmbedder& embedder);

    void add(int group, const float* embedding, double weight);
    bool isEmpty() const { return m_weights.empty(); }
    // The group whose mean direction is closest to the embedding.
    int nearest(const float* embedding) const;
    // Joins every group with less than `seconds` of speech to its nearest other group, the lightest first, as
    // long as more than one group is left. Returns the new label of every old group, renumbered without gaps;
    // the groups themselves take the new numbering too.
    std::vector<int> foldSmallerThan(double seconds);

private:
    std::vector<float> direction(int group) const;

    const SpeakerEmbedder& m_embedder;
    std::vector<double> m_weights;
    std::vector<std::vector<double>> m_sums;  // weighted sums of the members' embeddings
};

}  // namespace vesk
