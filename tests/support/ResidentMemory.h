#pragma once

#include <QtGlobal>

// The memory this process holds, as the kernel counts it (Linux: /proc/self), for tests and benchmarks that bound
// what an operation takes at its peak.
namespace vesk::test::ResidentMemory {

// Resident size now and the peak since the start or the last reset, in KiB; -1 where the kernel does not say.
qint64 nowKiB();
qint64 peakKiB();
// Lowers the recorded peak to the present size, so that the next reading covers what follows; false if refused.
bool resetPeak();

}  // namespace vesk::test::ResidentMemory
