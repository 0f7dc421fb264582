#include "core/WallClock.h"

namespace vesk {

namespace {

class SystemWallClock final : public WallClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

}  // namespace

const WallClock& WallClock::system()
{
    static const SystemWallClock clock;
    return clock;
}

}  // namespace vesk
