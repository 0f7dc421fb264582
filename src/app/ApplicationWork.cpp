#include "app/ApplicationWork.h"

#include "core/Wakeup.h"
#include "dictation/DictationService.h"
#include "meeting/TranscriptionSession.h"

#include <QCoroSignal>

namespace vesk {

ApplicationWork::ApplicationWork(TranscriptionSession& session, DictationService& dictation)
    : m_session(&session), m_dictation(&dictation)
{
}

bool ApplicationWork::meetingIsBusy() const
{
    return m_session
           && (m_session->isRecording() || m_session->status().kind() == SessionStatus::Kind::processing);
}

bool ApplicationWork::hasWorkToFinish() const
{
    return meetingIsBusy() || (m_dictation && m_dictation->isBusy());
}

QCoro::Task<> ApplicationWork::finishWork()
{
    if (m_dictation && m_dictation->isListening())
        m_dictation->stopDictation();
    // Re-checked after every change of either side; an object that is gone has nothing left to finish.
    while (hasWorkToFinish()) {
        Wakeup changed;
        if (m_session)
            QObject::connect(m_session, &TranscriptionSession::statusChanged, &changed, &Wakeup::fire);
        if (m_dictation) {
            QObject::connect(m_dictation, &DictationService::isListeningChanged, &changed, &Wakeup::fire);
            QObject::connect(m_dictation, &DictationService::isTranscribingChanged, &changed, &Wakeup::fire);
            QObject::connect(m_dictation, &DictationService::isLoadingModelChanged, &changed, &Wakeup::fire);
            QObject::connect(m_dictation, &QObject::destroyed, &changed, &Wakeup::fire);
        }
        if (m_session)
            QObject::connect(m_session, &QObject::destroyed, &changed, &Wakeup::fire);
        co_await qCoro(&changed, &Wakeup::fired);
    }
}

}  // namespace vesk
