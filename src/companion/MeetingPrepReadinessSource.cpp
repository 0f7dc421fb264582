#include "companion/MeetingPrepReadinessSource.h"

namespace vesk {

namespace {

class NoPrepSheets final : public MeetingPrepReadinessSource {
public:
    std::optional<int> readiness(const QString&) const override { return std::nullopt; }
};

}  // namespace

const MeetingPrepReadinessSource& MeetingPrepReadinessSource::none()
{
    static const NoPrepSheets instance;
    return instance;
}

}  // namespace vesk
