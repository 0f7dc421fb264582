#include "app/ApplicationLaunch.h"

#include "dictation/DictationService.h"
#include "meeting/session/TranscriptionSession.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"

namespace vesk {

ApplicationLaunch::ApplicationLaunch(TranscriptionSession& session, DictationService& dictation,
                                     std::shared_ptr<DictationMeetingSession> dictationSession)
    : m_session(&session), m_dictation(dictation), m_dictationSession(std::move(dictationSession))
{
}

bool ApplicationLaunch::isDictationModelInstalled() const
{
    return SpeechEngines::isDictationModelInstalled();
}

bool ApplicationLaunch::smallModelServesMeetings() const
{
    return SpeechEngines::meetingModelFor(MeetingLanguage::fromSettings()) == MeetingModel::smallEnglish;
}

QCoro::Task<> ApplicationLaunch::warmUpAtLaunch()
{
    co_await SpeechEngines::warmUpAtLaunch();
}

void ApplicationLaunch::scheduleMeetingModelPrewarm()
{
    SpeechEngines::scheduleMeetingModelPrewarm();
}

void ApplicationLaunch::startBackgroundMeetingModelLoad()
{
    SpeechEngines::startBackgroundMeetingModelLoad();
}

QCoro::Task<> ApplicationLaunch::refreshInstalledModels()
{
    if (const QPointer<TranscriptionSession> session = m_session)
        co_await session->whisperModelService().refresh();
}

void ApplicationLaunch::startBackgroundServices()
{
    if (m_session)
        m_session->startBackgroundServices();
}

void ApplicationLaunch::attachToDictation()
{
    m_dictation.attachMeetingSession(m_dictationSession);
}

}  // namespace vesk
