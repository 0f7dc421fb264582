#include "companion/MeetingCoachCompanion.h"

#include "companion/MeetingCoachGeneration.h"
#include "companion/MeetingCoachLabels.h"

namespace vesk {

MeetingCoachCompanion::MeetingCoachCompanion(MeetingCoachLanguageModel* model)
    : m_onDevice(model ? *model : m_unavailable)
{
}

QCoro::Task<MeetingCoachRecap> MeetingCoachCompanion::generateRecap(QList<MeetingCoachEntry> entries,
                                                                    MeetingCoachContext context)
{
    co_return co_await MeetingCoach::generateRecap(std::move(entries), std::move(context), m_onDevice);
}

std::optional<QString> MeetingCoachCompanion::counterpartName(const QString& title) const
{
    return MeetingCoach::counterpartName(title);
}

}  // namespace vesk
