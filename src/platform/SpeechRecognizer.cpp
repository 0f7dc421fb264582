#include "platform/SpeechRecognizer.h"

namespace vesk {

bool RecognizerComputeOptions::isCpuOnly() const
{
    return melCompute == ComputeUnit::cpuOnly && audioEncoderCompute == ComputeUnit::cpuOnly
        && textDecoderCompute == ComputeUnit::cpuOnly;
}

bool SpeechRecognizerFactory::holdsCompleteModel(const QString&) const
{
    return true;
}

}  // namespace vesk
