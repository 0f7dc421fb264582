#include "app/wiring/ActivityWiring.h"

#include "activity/desktop/DesktopCaptureChannels.h"
#include "app/mainwindow/NoteQueue.h"
#include "meeting/session/TranscriptionSession.h"
#include "platform/AccessibilityService.h"
#include "platform/DesktopApplications.h"
#include "service/VeskRecorderAPI.h"

#include <QCoroSignal>
#include <QPointer>

namespace vesk {

ActivityWiring::Sources ActivityWiring::Sources::desktop(DesktopApplications& applications,
                                                        AccessibilityService& accessibility)
{
    return {ActivityBlockBuffer::defaultFilePath(), &VeskRecorderAPI::shared(),
            desktopCaptureChannels(applications, accessibility),
            &WallClock::system()};
}

ActivityWiring::ActivityWiring(TranscriptionSession& session, NoteQueue& notes, Sources sources)
    : m_buffer(sources.bufferFilePath),
      m_access(session),
      m_service({&m_buffer, sources.api, std::move(sources.channels), sources.wallClock}),
      m_notes(notes)
{
    m_service.setSession(&m_access);
    SessionAccount& account = session.account();
    QObject::connect(&account, &SessionAccount::signedIn, &m_service, [this] { followSignIn(); });
    QObject::connect(&account, &SessionAccount::signedOut, &m_service, &ActivityTrackingService::handleSignedOut);
    QObject::connect(&account, &SessionAccount::backgroundServicesStarted, &m_service, [this] {
        m_service.applyTrackingState();
        // The upload does not wait for the notes' or hold up the start.
        m_service.uploadNow();
    });

    QObject::connect(&m_service, &ActivityTrackingService::trackingActiveChanged, &m_state,
                     [this] { publishState(); });
    // The home pane reads the switches (on, paused, consent) from the settings and redraws only when told, so a
    // change of a switch is announced even when the derived flag stays where it was.
    QObject::connect(&m_service, &ActivityTrackingService::switchesChanged, &m_state, [this] {
        publishState();
        emit m_state.changed();
    });
    QObject::connect(&m_service, &ActivityTrackingService::lastSampleChanged, &m_state, [this] {
        const std::optional<ActivityData::Sample>& sample = m_service.lastSample();
        m_state.setLastSample(sample ? std::optional<ActivitySample>(paneSample(*sample)) : std::nullopt);
    });
    publishState();
    m_service.refreshBrowserAutomationStatus();
}

QCoro::Task<> ActivityWiring::followSignIn()
{
    // The notes start their upload on the same sign-in, before this: the blocks wait until it has ended.
    QPointer<ActivityTrackingService> service(&m_service);
    QPointer<NoteQueue> notes(&m_notes);
    while (notes && notes->isSyncing())
        co_await qCoro(notes.data(), &NoteQueue::isSyncingChanged);
    if (!service)
        co_return;
    co_await service->uploadNow();
    if (service)
        service->applyTrackingState();
}

ActivitySample ActivityWiring::paneSample(const ActivityData::Sample& sample)
{
    return {sample.appName, sample.windowTitle, sample.domain, sample.capturedAt};
}

void ActivityWiring::publishState()
{
    m_state.setTrackingActive(m_service.isTrackingActive());
}

}  // namespace vesk
