#include "platform/TakeTrimmer.h"

#include <cmath>
#include <optional>

namespace vesk {

std::optional<double> TakeTrimmer::keyFrameAt(const QList<double>& keyFrames, double at)
{
    for (const double key : keyFrames) {
        if (std::abs(key - at) <= keyFrameTolerance)
            return key;
    }
    return std::nullopt;
}

TrimMethod TakeTrimmer::chooseMethod(const QList<double>& keyFrames, double start, double end, double duration)
{
    const bool startsOnKey = keyFrameAt(keyFrames, start).has_value();
    const bool endsOnKey = end >= duration - keyFrameTolerance || keyFrameAt(keyFrames, end).has_value();
    return startsOnKey && endsOnKey ? TrimMethod::streamCopy : TrimMethod::reencode;
}

}  // namespace vesk
