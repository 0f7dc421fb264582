#pragma once

#include "meeting/SessionCompanions.h"

namespace vesk {

class ActivityTrackingService;

// What the session's account follow-ups ask of activity tracking, answered by the tracking service: the sign-in
// and the background start make tracking follow the settings and the account, sign-out switches it off and
// forgets the consent given for that account.
class ActivityTrackingServiceLink final : public ActivityTrackingLink {
public:
    explicit ActivityTrackingServiceLink(ActivityTrackingService& service) : m_service(service) {}

    void applyActivityTrackingState() override;
    void disableActivityTracking() override;
    QCoro::Task<> uploadActivity() override;

private:
    ActivityTrackingService& m_service;
};

}  // namespace vesk
