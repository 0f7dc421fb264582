#include "meeting/session/TranscriptionSession.h"

// The session's part of a pass over the saved files: what stands on disk while the pass rebuilds the transcript
// in memory (the live capture writes the checkpoints).

namespace vesk {

QList<TranscriptSegment> TranscriptionSession::clearSavedAudioTextForPass()
{
    const QList<TranscriptSegment> snapshot = m_transcript->beginPassOverSavedAudio(m_run->restingPositions());
    m_run->setRestingPositions({});
    // The segment file is left as it is and the checkpoint is written with the same text and where it reached
    // (the standing text), so that the history's import, which reads only the checkpoint, lists every line of it.
    // Neither receives a line of the pass before its transcript is chosen.
    m_liveCapture->storeCheckpoint(m_run->recordedAt(), SavedAudioPositions{m_liveCapture->mePCMBaseSampleOffset(),
                                                                            m_liveCapture->themPCMBaseSampleOffset()});
    return snapshot;
}

bool TranscriptionSession::restoreTextClearedForPass()
{
    return m_finisher->putBackTextBeforePass();
}

}  // namespace vesk
