#include "companion/reminders/RecordedMeeting.h"

namespace vesk {

namespace {

class NoRecordedMeeting final : public RecordedMeeting {
public:
    std::optional<QString> eventKey() const override { return std::nullopt; }
};

}  // namespace

const RecordedMeeting& RecordedMeeting::none()
{
    static const NoRecordedMeeting instance;
    return instance;
}

}  // namespace vesk
