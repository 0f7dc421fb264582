#include "speech/whisper/MelFilterBank.h"

#include <algorithm>
#include <cmath>

namespace vesk::MelFilterBank {

namespace {

constexpr double linearHertzPerMel = 200.0 / 3.0;
constexpr double breakHertz = 1000.0;
constexpr double breakMel = breakHertz / linearHertzPerMel;  // 15
const double logStep = std::log(6.4) / 27.0;

}  // namespace

double hertzToMel(double hertz)
{
    if (hertz < breakHertz)
        return hertz / linearHertzPerMel;
    return breakMel + std::log(hertz / breakHertz) / logStep;
}

double melToHertz(double mel)
{
    if (mel < breakMel)
        return mel * linearHertzPerMel;
    return breakHertz * std::exp(logStep * (mel - breakMel));
}

std::vector<float> slaney(int melBins, int fftSize, int sampleRate)
{
    const int bins = fftSize / 2 + 1;
    const double nyquist = sampleRate / 2.0;
    const double topMel = hertzToMel(nyquist);
    std::vector<double> edges(static_cast<std::size_t>(melBins) + 2);
    for (std::size_t i = 0; i < edges.size(); ++i)
        edges[i] = melToHertz(topMel * static_cast<double>(i) / static_cast<double>(melBins + 1));

    std::vector<float> bank(static_cast<std::size_t>(melBins) * bins, 0.0f);
    for (int m = 0; m < melBins; ++m) {
        const double lower = edges[m], centre = edges[m + 1], upper = edges[m + 2];
        const double area = 2.0 / (upper - lower);
        for (int b = 0; b < bins; ++b) {
            const double hertz = nyquist * b / (bins - 1);
            const double rising = (hertz - lower) / (centre - lower);
            const double falling = (upper - hertz) / (upper - centre);
            const double weight = std::max(0.0, std::min(rising, falling));
            bank[static_cast<std::size_t>(m) * bins + b] = static_cast<float>(weight * area);
        }
    }
    return bank;
}

}  // namespace vesk::MelFilterBank
