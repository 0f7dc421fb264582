#pragma once

#include "speech/whisper/HalfKernels.h"

// The kernel sets, one per file: each file is compiled for its own instruction set and may only be called on a
// processor that has it (HalfPrecision::kernels() checks).
namespace vesk::HalfKernelSets {

extern const HalfKernels portable;
#if defined(__x86_64__)
extern const HalfKernels avx2;
extern const HalfKernels avx512;
#endif

}  // namespace vesk::HalfKernelSets
