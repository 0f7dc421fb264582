#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace vesk::MemoryPressure {

// How hard the system is pressed for memory, from the kernel's pressure stall information
// (/proc/pressure/memory) or, where that is missing, from the share of memory still available
// (/proc/meminfo MemAvailable / MemTotal).
enum class Level { normal, warning, critical };

struct Reading {
    std::optional<double> someAvg10;  // % of the last 10 s in which some task waited for memory
    std::optional<double> fullAvg10;  // % in which every task waited
    std::optional<qint64> availableKB;
    std::optional<qint64> totalKB;
    bool operator==(const Reading&) const = default;
};

// Stall shares (percent over 10 s) from which the pressure counts as raised.
inline constexpr double warningSomeAvg10 = 10.0;
inline constexpr double criticalFullAvg10 = 10.0;
// Available shares of all memory (percent) at or below which the pressure counts as raised, without stall figures.
inline constexpr double warningAvailablePercent = 15.0;
inline constexpr double criticalAvailablePercent = 5.0;

// "critical", "warning" or "normal".
QString levelName(Level level);
Level levelFor(const Reading& reading);
// The figures of the two files; a missing or unreadable part stays none.
Reading parse(const QByteArray& pressureFile, const QByteArray& meminfo);

using Source = std::function<Reading()>;
// Reads this system's files.
Reading readSystem();

}  // namespace vesk::MemoryPressure
