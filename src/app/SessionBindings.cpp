#include "app/SessionBindings.h"

#include "meeting/TranscriptionSession.h"
#include "meetingwindow/CreateTaskCard.h"

#include <QPointer>

namespace vesk::SessionBindings {

namespace {

using Guarded = QPointer<TranscriptionSession>;

QCoro::Task<> startMeeting(Guarded session)
{
    if (session)
        co_await session->startMeeting();
}

QCoro::Task<> prepareOnAppear(Guarded session)
{
    if (session)
        co_await session->prepareOnAppear();
}

std::function<QCoro::Task<>()> starter(const Guarded& session)
{
    return [session] { return startMeeting(session); };
}

std::function<QCoro::Task<>()> appearance(const Guarded& session)
{
    return [session] { return prepareOnAppear(session); };
}

std::function<void()> stopper(const Guarded& session)
{
    return [session] {
        if (session)
            session->stopMeeting();
    };
}

}  // namespace

MeetingActions meetingActions(TranscriptionSession& session)
{
    const Guarded guarded(&session);
    MeetingActions actions;
    actions.startMeeting = starter(guarded);
    actions.stopMeeting = stopper(guarded);
    actions.prepareOnAppear = appearance(guarded);
    actions.openMeetingPrep = [guarded](const VeskCalendarEvent& event) {
        if (guarded)
            guarded->openMeetingPrep(event);
    };
    return actions;
}

void bindMeeting(MenuBarServices& services, TranscriptionSession& session)
{
    const Guarded guarded(&session);
    services.startMeeting = starter(guarded);
    services.stopMeeting = stopper(guarded);
    services.prepareOnAppear = appearance(guarded);
    services.startBackgroundServices = [guarded] {
        if (guarded)
            guarded->startBackgroundServices();
    };
    services.usageSummaryText = [guarded] { return guarded ? guarded->account().usageSummaryText() : std::nullopt; };
    services.hasUnsyncedRecentTranscript = [guarded] { return guarded && guarded->hasUnsyncedRecentTranscript(); };
    services.createTaskCard = [guarded](QWidget* parent) -> QWidget* {
        return guarded ? new CreateTaskCard(*guarded, parent) : nullptr;
    };
}

std::function<QWidget*()> createTaskCard(TranscriptionSession& session)
{
    const Guarded guarded(&session);
    return [guarded]() -> QWidget* { return guarded ? new CreateTaskCard(*guarded) : nullptr; };
}

}  // namespace vesk::SessionBindings
