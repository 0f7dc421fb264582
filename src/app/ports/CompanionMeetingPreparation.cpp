#include "app/ports/CompanionMeetingPreparation.h"

#include "companion/MeetingPrepStore.h"

namespace vesk {

void CompanionMeetingPreparation::prepForEvent(const VeskCalendarEvent& event)
{
    MeetingPrepStore::prepForEvent(event, MeetingPrepTemplateID::blank);
}

std::optional<MeetingPrep> CompanionMeetingPreparation::findPrep(const QString& key)
{
    return MeetingPrepStore::find(key);
}

void CompanionMeetingPreparation::saveMeetingPrep(const MeetingPrep& prep)
{
    MeetingPrepStore::save(prep);
}

void CompanionMeetingPreparation::deleteMeetingPrep(const QString& id)
{
    QList<MeetingPrep> preps = MeetingPrepStore::loadAll();
    preps.removeIf([&](const MeetingPrep& prep) { return prep.id == id; });
    MeetingPrepStore::saveAll(preps);
}

std::optional<int> CompanionMeetingPreparation::readiness(const QString& key)
{
    const std::optional<MeetingPrep> prep = MeetingPrepStore::find(key);
    return prep ? std::optional(prep->readiness()) : std::nullopt;
}

}  // namespace vesk
