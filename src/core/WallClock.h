#pragma once

#include <QDateTime>

namespace vesk {

// The calendar date and time records are stamped with. Unlike `Clock`, which measures spans and counts a suspend,
// this is the user's clock and may jump; tests hand in their own.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual QDateTime now() const = 0;
    // The system's clock, in UTC.
    static const WallClock& system();
};

}  // namespace vesk
