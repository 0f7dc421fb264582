#include "app/ApplicationPanes.h"

#include "app/ActivitySettingsWiring.h"
#include "app/ScreenRecordingWiring.h"
#include "app/SessionMeetingWindowServices.h"
#include "app/mainwindow/TodayPane.h"
#include "app/settings/SettingsView.h"
#include "dictation/assembly/DictationAssembly.h"

namespace vesk {

ApplicationPanes::ApplicationPanes(const Parts& parts) : SessionPanes(parts.session, parts.meetingWindow), m_parts(parts)
{
}

QWidget* ApplicationPanes::today()
{
    return new TodayPane(m_parts.session, m_parts.today);
}

QWidget* ApplicationPanes::screenRecording()
{
    return m_parts.screenRecording.makePage();
}

QWidget* ApplicationPanes::settings()
{
    DictationAssembly& dictation = m_parts.dictation;
    SettingsServices settings;
    settings.session = &m_parts.session;
    settings.dictation = &dictation.service();
    settings.hotkeyUnavailableReason = [&dictation] { return dictation.hotkeyMonitor().unavailableReason(); };
    settings.switchOnAccessibility = [&dictation] { return dictation.desktop().switchOnAccessibility(); };
    settings.activitySettings = [this] { return activitySettings(); };
    settings.vocabulary = &m_parts.meetingWindow;
    return new SettingsView(settings, true);
}

QWidget* ApplicationPanes::activitySettings()
{
    DictationAssembly& dictation = m_parts.dictation;
    return ActivitySettingsWiring::makeSection(m_parts.activity, m_parts.session,
                                               [&dictation] { return dictation.desktop().switchOnAccessibility(); });
}

}  // namespace vesk
