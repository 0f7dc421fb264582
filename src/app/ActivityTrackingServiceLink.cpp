#include "app/ActivityTrackingServiceLink.h"

#include "activity/ActivityTrackingService.h"

namespace vesk {

void ActivityTrackingServiceLink::applyActivityTrackingState()
{
    m_service.applyTrackingState();
}

void ActivityTrackingServiceLink::disableActivityTracking()
{
    m_service.handleSignedOut();
}

QCoro::Task<> ActivityTrackingServiceLink::uploadActivity()
{
    return m_service.uploadNow();
}

}  // namespace vesk
