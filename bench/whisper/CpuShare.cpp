#include "CpuShare.h"

#include <sys/resource.h>

namespace vesk::bench {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double CpuShare::share() const
{
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wallStart).count();
    return (cpuSeconds() - m_cpuStart) / wall;
}

}  // namespace vesk::bench
