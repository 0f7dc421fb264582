#include "companion/MeetingCoachLocalModel.h"

#include "companion/LocalModelAddress.h"
#include "companion/LocalModelServer.h"
#include "companion/MeetingCoachModelSettings.h"

namespace vesk {

bool MeetingCoachLocalModel::isChosen() const
{
    return !MeetingCoachModelSettings::modelName().isEmpty();
}

QCoro::Task<std::optional<MeetingCoachRecap::ModelNotUsed>> MeetingCoachLocalModel::whyUnavailable(
    CancellationToken cancel)
{
    const QString model = MeetingCoachModelSettings::modelName();
    if (model.isEmpty())
        co_return MeetingCoachRecap::ModelNotUsed::none;
    // Built and awaited on its own (the await rule, core/Async.h).
    QCoro::Task<LocalModelServer::Status> checking =
        LocalModelServer::check(MeetingCoachModelSettings::serverAddress(), model, std::move(cancel));
    const LocalModelServer::Status status = co_await checking;
    if (status.state == LocalModelServer::Status::State::ready)
        co_return std::nullopt;
    co_return status.notUsed;
}

std::optional<std::chrono::seconds> MeetingCoachLocalModel::longestExchange(const QString& instructions,
                                                                            const QString& prompt) const
{
    return std::chrono::ceil<std::chrono::seconds>(LocalModelServer::exchangeDeadline(instructions, prompt));
}

QCoro::Task<MeetingCoachLanguageModel::Response> MeetingCoachLocalModel::respond(QString instructions, QString prompt,
                                                                                 CancellationToken cancel)
{
    // Checked again: the settings may have changed since the availability check.
    const LocalModelAddress::Checked address = LocalModelAddress::check(MeetingCoachModelSettings::serverAddress());
    const QString model = MeetingCoachModelSettings::modelName();
    if (!address.url)
        co_return Response{std::nullopt, address.refusal, MeetingCoachRecap::ModelNotUsed::addressRefused};
    if (model.isEmpty())
        co_return Response{std::nullopt, QStringLiteral("No model is chosen for the meeting coach."),
                           MeetingCoachRecap::ModelNotUsed::none};
    QCoro::Task<Response> asking =
        LocalModelServer::ask(*address.url, model, std::move(instructions), std::move(prompt), std::move(cancel));
    Response response = co_await asking;
    co_return response;
}

}  // namespace vesk
