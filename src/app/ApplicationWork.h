#pragma once

#include "app/EngineStop.h"
#include "app/WorkInProgress.h"

#include <QPointer>

namespace vesk {

class DictationService;
class TranscriptionSession;

// The work the quit guard waits for: a meeting being recorded or finished in the session, and a dictation being
// listened to, transcribed or prepared. Finishing stops a dictation that is still listening, so what was said is
// transcribed and delivered, and a meeting that is still recording, so it is finished; then it waits until the
// session and the dictation are idle (the guard bounds the wait).
//
// Giving up stops every recognition and diarization on the engines' threads (the program is leaving), puts back
// the meeting's live text where the finishing had cleared it and cancels the meeting's transcript work.
class ApplicationWork final : public WorkInProgress {
public:
    ApplicationWork(TranscriptionSession& session, DictationService& dictation,
                    EngineStop& engines = EngineStop::processWide());

    bool hasWorkToFinish() const override;
    QCoro::Task<> finishWork() override;
    void giveUp() override;

private:
    QPointer<TranscriptionSession> m_session;
    QPointer<DictationService> m_dictation;
    EngineStop& m_engines;
};

}  // namespace vesk
