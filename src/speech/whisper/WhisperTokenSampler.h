#pragma once

#include <QList>
#include <cstdint>
#include <random>
#include <vector>

namespace vesk {

// Picks each next token from the decoder's logits: never a suppressed token, not a blank or the end of text as
// the very first token when asked, the most likely token at temperature 0, otherwise a draw from the top-k tokens
// with the logits divided by the temperature. The reported log-probability is the chosen token's under the
// filtered distribution at temperature 1.
class WhisperTokenSampler {
public:
    struct Rules {
        std::vector<int> suppressed;         // always
        std::vector<int> suppressedAtStart;  // at the first token only (blank tokens and the end of text)
        float temperature = 0.0f;
        int topK = 0;                        // 0 or less: every token may be drawn
    };
    struct Choice {
        int token = -1;
        float logProbability = 0.0f;
    };

    WhisperTokenSampler(Rules rules, std::uint32_t seed);

    // `logits` holds one row of the vocabulary and is changed in place (suppressed entries become −∞).
    Choice choose(std::vector<float>& logits, bool firstToken);

private:
    Rules m_rules;
    std::mt19937 m_random;
};

}  // namespace vesk
