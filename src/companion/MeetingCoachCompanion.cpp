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
    QCoro::Task<MeetingCoachOnDeviceGenerator::Outcome> asking =
        MeetingCoach::askModel(*request, m_onDevice, cancel, std::move(asked));
    const MeetingCoachOnDeviceGenerator::Outcome written = co_await asking;
    if (cancel.isCancelled())
        co_return std::nullopt;
    // The check of the model's review and the rule-based review read every line too: on the coach's thread, so
    // that the window stays free to lay out the meeting just opened, and given up once the meeting is left.
    QFuture<std::optional<MeetingCoachRecap>> settling =
        m_requests.run([written, entries = std::move(entries), context = std::move(context),
                        split = request->split, token = stop.token()] {
            return MeetingCoach::settleRecap(written, entries, context, split, token);
        });
    const std::optional<MeetingCoachRecap> recap = co_await settling;
    if (cancel.isCancelled())
        co_return std::nullopt;
    co_return recap;
}

std::optional<QString> MeetingCoachCompanion::counterpartName(const QString& title) const
{
    return MeetingCoach::counterpartName(title);
}

}  // namespace vesk
