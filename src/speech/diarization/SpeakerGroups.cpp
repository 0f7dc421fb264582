#include "speech/diarization/SpeakerGroups.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace vesk {

SpeakerGroups::SpeakerGroups(const SpeakerEmbedder& embedder) : m_embedder(embedder) {}

void SpeakerGroups::add(int group, const float* embedding, double weight)
{
    const auto index = static_cast<std::size_t>(group);
    if (index >= m_weights.size()) {
        m_weights.resize(index + 1, 0.0);
        m_sums.resize(index + 1, std::vector<double>(static_cast<std::size_t>(m_embedder.dimension()), 0.0));
    }
    m_weights[index] += weight;
    for (int d = 0; d < m_embedder.dimension(); ++d)
        m_sums[index][static_cast<std::size_t>(d)] += weight * embedding[d];
}

std::vector<float> SpeakerGroups::direction(int group) const
{
    const std::vector<double>& sum = m_sums[static_cast<std::size_t>(group)];
    const double norm = std::sqrt(std::inner_product(sum.begin(), sum.end(), sum.begin(), 0.0));
    std::vector<float> out(sum.size(), 0.0f);
    for (std::size_t d = 0; d < sum.size() && norm > 0; ++d)
        out[d] = static_cast<float>(sum[d] / norm);
    return out;
}

int SpeakerGroups::nearest(const float* embedding) const
{
    int best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int g = 0; g < static_cast<int>(m_weights.size()); ++g) {
        const float d = m_embedder.distance(embedding, direction(g).data());
        if (d < bestDistance) {
            bestDistance = d;
            best = g;
        }
    }
    return best;
}

std::vector<int> SpeakerGroups::foldSmallerThan(double seconds)
{
    const int count = static_cast<int>(m_weights.size());
    std::vector<int> into(static_cast<std::size_t>(count));
    std::iota(into.begin(), into.end(), 0);
    std::vector<char> alive(static_cast<std::size_t>(count), 1);
    int left = count;
    while (left > 1) {
        int lightest = -1;
        for (int g = 0; g < count; ++g)
            if (alive[static_cast<std::size_t>(g)] && m_weights[static_cast<std::size_t>(g)] < seconds
                && (lightest < 0 || m_weights[static_cast<std::size_t>(g)] < m_weights[static_cast<std::size_t>(lightest)]))
                lightest = g;
        if (lightest < 0)
            break;
        const std::vector<float> from = direction(lightest);
        int target = -1;
        float best = std::numeric_limits<float>::infinity();
        for (int g = 0; g < count; ++g) {
            if (g == lightest || !alive[static_cast<std::size_t>(g)])
                continue;
            const float d = m_embedder.distance(from.data(), direction(g).data());
            if (d < best) {
                best = d;
                target = g;
            }
        }
        m_weights[static_cast<std::size_t>(target)] += m_weights[static_cast<std::size_t>(lightest)];
        for (std::size_t d = 0; d < m_sums[static_cast<std::size_t>(target)].size(); ++d)
            m_sums[static_cast<std::size_t>(target)][d] += m_sums[static_cast<std::size_t>(lightest)][d];
        alive[static_cast<std::size_t>(lightest)] = 0;
        for (int& g : into)
            if (g == lightest)
                g = target;
        --left;
    }
    // Renumber the surviving groups 0, 1, … and keep only them.
    std::vector<int> number(static_cast<std::size_t>(count), -1);
    std::vector<double> weights;
    std::vector<std::vector<double>> sums;
    for (int g = 0; g < count; ++g)
        if (alive[static_cast<std::size_t>(g)]) {
            number[static_cast<std::size_t>(g)] = static_cast<int>(weights.size());
            weights.push_back(m_weights[static_cast<std::size_t>(g)]);
            sums.push_back(m_sums[static_cast<std::size_t>(g)]);
        }
    m_weights = std::move(weights);
    m_sums = std::move(sums);
    for (int& g : into)
        g = number[static_cast<std::size_t>(g)];
    return into;
}

}  // namespace vesk
