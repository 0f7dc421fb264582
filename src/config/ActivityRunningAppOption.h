#pragma once

#include <QString>

namespace vesk {

// One entry of the excluded-applications picker: an application's identifier and the name users see.
struct ActivityRunningAppOption {
    QString bundleID;
    QString name;

    bool operator==(const ActivityRunningAppOption&) const = default;
};

}  // namespace vesk
