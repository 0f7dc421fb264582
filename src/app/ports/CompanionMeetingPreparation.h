#pragma once

#include "meeting/account/SessionCompanions.h"

namespace vesk {

// The session's preparation link served by the prep store; explicit opens make a blank sheet for their event.
class CompanionMeetingPreparation final : public MeetingPreparationLink {
public:
    void prepForEvent(const VeskCalendarEvent& event) override;
    std::optional<MeetingPrep> findPrep(const QString& key) override;
    void saveMeetingPrep(const MeetingPrep& prep) override;
    // Removes every sheet with the id and writes the rest back without pruning.
    void deleteMeetingPrep(const QString& id) override;

    // The readiness of a key's stored sheet, none without one: what the main window shows beside an event.
    static std::optional<int> readiness(const QString& key);
};

}  // namespace vesk
