#include "companion/MeetingCoachCompanion.h"

#include "companion/MeetingCoachGeneration.h"
#include "companion/MeetingCoachLabels.h"

namespace vesk {

MeetingCoachCompanion::MeetingCoachCompanion(MeetingCoachLanguageModel* model)
    : m_onDevice(model ? *model : m_localModel)
{
}

QCoro::Task<MeetingCoachRecap> MeetingCoachCompanion::generateRecap(QList<MeetingCoachEntry> entries,
                                                                    MeetingCoachContext context,
                                                                    CancellationToken cancel,
                                                                    MeetingCoachOnDeviceGenerator::ModelAsked asked)
{
    // Built and awaited on its own (the await rule, core/Async.h).
    QCoro::Task<MeetingCoachRecap> writing =
        MeetingCoach::generateRecap(std::move(entries), std::move(context), m_onDevice, std::move(cancel),
                                    std::move(asked));
    MeetingCoachRecap recap = co_await writing;
    co_return recap;
}

std::optional<QString> MeetingCoachCompanion::counterpartName(const QString& title) const
{
    return MeetingCoach::counterpartName(title);
}

}  // namespace vesk
