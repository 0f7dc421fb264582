#include "platform/SpeechRecognizer.h"

namespace vesk {

bool RecognizerComputeOptions::isCpuOnly() const
{
    return melCompute == ComputeUnit::cpuOnly && audioEncoderCompute == ComputeUnit::cpuOnly
        && textDecoderCompute == ComputeUnit::cpuOnly;
}

}  // namespace vesk
