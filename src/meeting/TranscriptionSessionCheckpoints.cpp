#include "meeting/TranscriptionSession.h"

// The session's part of the checkpoints: the checkpoint that comes before a pass over the saved files (the live
// capture writes the others).

namespace vesk {

QList<TranscriptSegment> TranscriptionSession::clearSavedAudioTextForPass()
{
    const SavedAudioPositions resting = m_run->restingPositions();
    const QList<TranscriptSegment> snapshot = m_transcript->keepTextBeforeSavedAudio();
    // A pass that replaces one still running keeps what the first one cleared.
    if (!m_run->clearedForPass())
        m_run->keepClearedForPass({snapshot, resting});
    m_run->setRestingPositions({});
    // The checkpoint first, then the segment file: a crash between the two restores the old lines with the
    // positions they carry, a crash after them restores the kept lines with nothing of the files transcribed.
    // Either way the pass's lines, appended from here on, never join a transcript that already holds their text.
    m_liveCapture->storeCheckpoint(m_run->recordedAt(), SavedAudioPositions{m_liveCapture->mePCMBaseSampleOffset(),
                                                                            m_liveCapture->themPCMBaseSampleOffset()});
    m_transcript->rewriteSegmentFile();
    return snapshot;
}

bool TranscriptionSession::restoreTextClearedForPass()
{
    if (!m_run->clearedForPass())
        return false;
    const MeetingRun::ClearedForPass cleared = *m_run->clearedForPass();
    m_run->forgetClearedForPass();
    m_transcript->restore(cleared.segments);
    m_run->setRestingPositions(cleared.restingPositions);
    // The reverse of the clearing's order: the segment file, which recovery prefers, first, so that a crash between
    // the two restores the live lines with the positions they carry.
    m_transcript->rewriteSegmentFile();
    m_liveCapture->storeCheckpoint(m_run->recordedAt(), SavedAudioPositions{m_liveCapture->mePCMBaseSampleOffset(),
                                                                            m_liveCapture->themPCMBaseSampleOffset()});
    return true;
}

}  // namespace vesk
