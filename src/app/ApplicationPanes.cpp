#include "app/ApplicationPanes.h"

#include "app/wiring/ActivitySettingsWiring.h"
#include "app/wiring/ScreenRecordingWiring.h"
#include "app/ports/SessionMeetingWindowServices.h"
#include "app/mainwindow/TodayPane.h"
#include "app/settings/SettingsView.h"
#include "dictation/assembly/DictationAssembly.h"

namespace vesk {

ApplicationPanes::ApplicationPanes(const Sources& sources)
    : SessionPanes(sources.session, sources.meetingWindow), m_sources(sources)
{
}

QWidget* ApplicationPanes::today()
{
    return new TodayPane(m_sources.session, m_sources.today);
}

QWidget* ApplicationPanes::screenRecording()
{
    return m_sources.screenRecording.makePage();
}

QWidget* ApplicationPanes::settings()
{
    DictationAssembly& dictation = m_sources.dictation;
    SettingsServices settings;
    settings.session = &m_sources.session;
    settings.dictation = &dictation.service();
    settings.hotkeyUnavailableReason = [&dictation] { return dictation.hotkeyMonitor().unavailableReason(); };
    settings.switchOnAccessibility = [&dictation] { return dictation.desktop().switchOnAccessibility(); };
    settings.activitySettings = [this] { return activitySettings(); };
    settings.vocabulary = &m_sources.meetingWindow;
    return new SettingsView(settings, true);
}

QWidget* ApplicationPanes::activitySettings()
{
    DictationAssembly& dictation = m_sources.dictation;
    return ActivitySettingsWiring::makeSection(m_sources.activity, m_sources.session,
                                               [&dictation] { return dictation.desktop().switchOnAccessibility(); });
}

}  // namespace vesk
