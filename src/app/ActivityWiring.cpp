#include "app/ActivityWiring.h"

#include "activity/desktop/DesktopCaptureChannels.h"
#include "meeting/SessionCompanions.h"
#include "meeting/TranscriptionSession.h"
#include "platform/AccessibilityService.h"
#include "platform/DesktopApplications.h"
#include "service/VeskRecorderAPI.h"

namespace vesk {

ActivityWiring::Sources ActivityWiring::Sources::desktop(DesktopApplications& applications,
                                                        AccessibilityService& accessibility)
{
    return {ActivityBlockBuffer::defaultFilePath(), &VeskRecorderAPI::shared(),
            desktopCaptureChannels(applications, accessibility),
            &WallClock::system()};
}

ActivityWiring::ActivityWiring(TranscriptionSession& session, SessionCompanions& companions, Sources sources)
    : m_buffer(sources.bufferFilePath),
      m_access(session),
      m_service({&m_buffer, sources.api, std::move(sources.channels), sources.wallClock}),
      m_link(m_service)
{
    m_service.setSession(&m_access);
    companions.activity = &m_link;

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

MenuBarServices ActivityWiring::bindTray(MenuBarServices services)
{
    services.isTrackingActive = [this] { return m_service.isTrackingActive(); };
    services.trackingChanges = &m_trayChanges;
    return services;
}

ActivitySample ActivityWiring::paneSample(const ActivityData::Sample& sample)
{
    return {sample.appName, sample.windowTitle, sample.domain, sample.capturedAt};
}

void ActivityWiring::publishState()
{
    const bool wasActive = m_state.isTrackingActive();
    m_state.setTrackingActive(m_service.isTrackingActive());
    if (wasActive != m_state.isTrackingActive())
        emit m_trayChanges.changed();
}

}  // namespace vesk
