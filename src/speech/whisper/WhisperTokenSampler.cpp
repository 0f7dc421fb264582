#include "speech/whisper/WhisperTokenSampler.h"

#include "speech/whisper/TensorOps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vesk {

namespace {

constexpr float excluded = -std::numeric_limits<float>::infinity();

void suppress(std::vector<float>& logits, const std::vector<int>& tokens)
{
    for (int token : tokens) {
        if (token >= 0 && static_cast<std::size_t>(token) < logits.size())
            logits[static_cast<std::size_t>(token)] = excluded;
    }
}

}  // namespace

WhisperTokenSampler::WhisperTokenSampler(Rules rules, std::uint32_t seed) : m_rules(std::move(rules)), m_random(seed) {}

WhisperTokenSampler::Choice WhisperTokenSampler::choose(std::vector<float>& logits, bool firstToken)
{
    suppress(logits, m_rules.suppressed);
    if (firstToken)
        suppress(logits, m_rules.suppressedAtStart);

    const auto best = std::max_element(logits.begin(), logits.end());
    const float top = *best;
    double sum = 0.0;
    for (float value : logits)
        sum += TensorOps::exponential(value - top);
    const double logNormaliser = top + std::log(sum);

    Choice choice;
    if (m_rules.temperature <= 0.0f) {
        choice.token = static_cast<int>(best - logits.begin());
    } else {
        std::vector<int> order(logits.size());
        std::iota(order.begin(), order.end(), 0);
        std::size_t candidates = order.size();
        if (m_rules.topK > 0 && static_cast<std::size_t>(m_rules.topK) < candidates) {
            candidates = static_cast<std::size_t>(m_rules.topK);
            std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(candidates), order.end(),
                              [&](int a, int b) { return logits[a] > logits[b]; });
        }
        std::vector<double> weights(candidates);
        for (std::size_t i = 0; i < candidates; ++i)
            weights[i] = std::exp(static_cast<double>(logits[order[i]] - top) / m_rules.temperature);
        std::discrete_distribution<std::size_t> draw(weights.begin(), weights.end());
        choice.token = order[draw(m_random)];
    }
    choice.logProbability = static_cast<float>(logits[static_cast<std::size_t>(choice.token)] - logNormaliser);
    return choice;
}

}  // namespace vesk
