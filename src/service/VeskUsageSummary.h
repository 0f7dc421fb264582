#pragma once

#include "service/VeskJson.h"

#include <QString>

namespace vesk {

// The account's recording usage for the current period, as the usage endpoint and a 429 body carry it.
struct VeskUsageSummary {
    struct Limits {
        qint64 max_duration_seconds_per_month = 0;
        bool operator==(const Limits&) const = default;
        static Limits read(const VeskJsonReader& json);
    };
    struct Remaining {
        qint64 duration_seconds = 0;  // zero or negative once the monthly quota is used up
        bool operator==(const Remaining&) const = default;
        static Remaining read(const VeskJsonReader& json);
    };

    QString tier;
    QString period;
    qint64 duration_seconds = 0;
    Limits limits;
    Remaining remaining;

    bool operator==(const VeskUsageSummary&) const = default;
    static VeskUsageSummary read(const VeskJsonReader& json);
};

}  // namespace vesk
