#include "companion/MeetingCoachCompanion.h"

#include "companion/MeetingCoachExcerpts.h"
#include "companion/MeetingCoachGeneration.h"
#include "companion/MeetingCoachLabels.h"
#include "core/CancellationStop.h"
#include "core/EngineShutdown.h"

#include <QCoroFuture>

namespace vesk {

MeetingCoachCompanion::MeetingCoachCompanion(MeetingCoachLanguageModel* model)
    : m_onDevice(model ? *model : m_localModel)
{
}

QCoro::Task<std::optional<MeetingCoachRecap>> MeetingCoachCompanion::generateRecap(
    QList<MeetingCoachEntry> entries, MeetingCoachContext context, CancellationToken cancel,
    MeetingCoachOnDeviceGenerator::ModelAsked asked)
{
    if (cancel.isCancelled())
        co_return std::nullopt;
    const CancellationStop cancelled(cancel);
    const JoinedStop stop(cancelled.token(), EngineShutdown::stopToken());
    QFuture<std::optional<MeetingCoach::ReviewRequest>> building =
        m_requests.run([entries, context, token = stop.token()] {
            return MeetingCoach::reviewRequest(entries, context, token);
        });
    // Named and awaited on its own (the await rule, core/Async.h).
    const std::optional<MeetingCoach::ReviewRequest> request = co_await building;
    if (!request || cancel.isCancelled())
        co_return std::nullopt;
    QCoro::Task<MeetingCoachRecap> writing = MeetingCoach::writeRecap(std::move(entries), std::move(context), *request,
                                                                      m_onDevice, std::move(cancel), std::move(asked));
    MeetingCoachRecap recap = co_await writing;
    co_return recap;
}

std::optional<QString> MeetingCoachCompanion::counterpartName(const QString& title) const
{
    return MeetingCoach::counterpartName(title);
}

}  // namespace vesk
