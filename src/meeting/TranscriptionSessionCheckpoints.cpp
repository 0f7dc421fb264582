#include "meeting/TranscriptionSession.h"

// The session's part of the checkpoints: the checkpoint that comes before a pass over the saved files (the live
// capture writes the others).

namespace vesk {

QList<TranscriptSegment> TranscriptionSession::clearSavedAudioTextForPass()
{
    const QList<TranscriptSegment> snapshot = m_transcript->keepTextBeforeSavedAudio();
    m_run->setRestingPositions({});
    // The checkpoint first, then the segment file: a crash between the two restores the old lines with the
    // positions they carry, a crash after them restores the kept lines with nothing of the files transcribed.
    // Either way the pass's lines, appended from here on, never join a transcript that already holds their text.
    m_liveCapture->storeCheckpoint(m_run->recordedAt(), SavedAudioPositions{m_liveCapture->mePCMBaseSampleOffset(),
                                                                            m_liveCapture->themPCMBaseSampleOffset()});
    m_transcript->rewriteSegmentFile();
    return snapshot;
}

}  // namespace vesk
