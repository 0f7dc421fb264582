#include "meeting/CalendarConnection.h"

#include "service/VeskRecorderError.h"

namespace vesk::CalendarConnections {

std::optional<QString> notKnownYetLine(bool serviceUnreachable)
{
    if (serviceUnreachable)
        return VeskRecorderError::unreachableSentence();
    return std::nullopt;
}

}  // namespace vesk::CalendarConnections
