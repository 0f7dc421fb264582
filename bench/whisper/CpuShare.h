#pragma once

#include <chrono>

namespace vesk::bench {

// CPU seconds (user and system) the process has spent so far.
double cpuSeconds();

// CPU seconds per wall second of the process over a stretch of work: what the threads asked for really cost,
// spinning included, and on a busy machine how much of it the process was given.
class CpuShare {
public:
    double share() const;

private:
    double m_cpuStart = cpuSeconds();
    std::chrono::steady_clock::time_point m_wallStart = std::chrono::steady_clock::now();
};

}  // namespace vesk::bench
