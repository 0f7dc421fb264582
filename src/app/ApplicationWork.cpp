#include "app/ApplicationWork.h"

#include "core/Wakeup.h"
#include "dictation/DictationService.h"
#include "meeting/session/TranscriptionSession.h"

#include <QCoroSignal>

namespace vesk {

ApplicationWork::ApplicationWork(TranscriptionSession& session, DictationService& dictation, EngineStop& engines)
    : m_session(&session), m_dictation(&dictation), m_engines(engines)
{
}

namespace {

bool meetingIsBusy(const TranscriptionSession* session)
{
    return session && (session->isRecording() || session->status().kind() == SessionStatus::Kind::processing);
}

bool hasWork(const TranscriptionSession* session, const DictationService* dictation)
{
    return meetingIsBusy(session) || (dictation && dictation->isBusy());
}

}  // namespace

bool ApplicationWork::hasWorkToFinish() const
{
    return hasWork(m_session, m_dictation);
}

void ApplicationWork::giveUp()
{
    m_engines.requestStop();
    if (!m_session)
        return;
    // The finishing is never resumed. The transcript its pass had cleared comes back (the files never lost it),
    // then the finishing, a recovery and a re-transcription are cancelled and their generation moved on in the
    // same call: a result already on its way, delivered in this turn's events, finds its work stale and writes
    // nothing.
    m_session->restoreTextClearedForPass();
    m_session->cancelTranscriptWork();
}

QCoro::Task<> ApplicationWork::finishWork()
{
    // This object may go while the work finishes (its owner is torn down at quit): after the first suspension only
    // the copied pointers are used, never a member.
    QPointer<TranscriptionSession> session = m_session;
    QPointer<DictationService> dictation = m_dictation;
    if (dictation && dictation->isListening())
        dictation->stopDictation();
    // A meeting still recording is stopped as the user's Stop would: its audio is kept and its finishing starts,
    // and the wait below covers the finishing.
    if (session && session->isRecording())
        session->stopMeeting();
    // Re-checked after every change of either side; an object that is gone has nothing left to finish.
    while (hasWork(session, dictation)) {
        Wakeup changed;
        if (session) {
            QObject::connect(session, &TranscriptionSession::statusChanged, &changed, &Wakeup::fire);
            QObject::connect(session, &QObject::destroyed, &changed, &Wakeup::fire);
        }
        if (dictation) {
            QObject::connect(dictation, &DictationService::isListeningChanged, &changed, &Wakeup::fire);
            QObject::connect(dictation, &DictationService::isTranscribingChanged, &changed, &Wakeup::fire);
            QObject::connect(dictation, &DictationService::isLoadingModelChanged, &changed, &Wakeup::fire);
            QObject::connect(dictation, &QObject::destroyed, &changed, &Wakeup::fire);
        }
        co_await qCoro(&changed, &Wakeup::fired);
    }
    // The capture's stop, which the meeting's stop started without waiting, ends before the program does: the
    // session and its capture go as the quit ends.
    if (session) {
        QCoro::Task<> idle = session->liveCapture().captureIdle();
        co_await idle;
    }
}

}  // namespace vesk
