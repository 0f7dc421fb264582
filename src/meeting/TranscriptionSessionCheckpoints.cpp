#include "meeting/TranscriptionSession.h"

// The session's part of the checkpoints: the capture stretch's start in the saved files and the checkpoint that
// comes before a pass over them (the live capture writes the others).

namespace vesk {

void TranscriptionSession::noteCaptureStretchStart(bool freshMeeting, bool filesEmpty)
{
    if (!filesEmpty)
        return;
    m_transcribedPositions = {};
    if (freshMeeting || segments().isEmpty())
        return;
    // The earlier stretches' audio is gone (their transcript was accepted): new files begin now, and everything
    // transcribed from them is dated from here on, after every line that is all that remains of the old audio.
    m_transcript->startSavedAudioAfterText(QDateTime::currentDateTime());
}

QList<TranscriptSegment> TranscriptionSession::clearSavedAudioTextForPass()
{
    const QList<TranscriptSegment> snapshot = m_transcript->keepTextBeforeSavedAudio();
    m_transcribedPositions = {};
    // The checkpoint first, then the segment file: a crash between the two restores the old lines with the
    // positions they carry, a crash after them restores the kept lines with nothing of the files transcribed.
    // Either way the pass's lines, appended from here on, never join a transcript that already holds their text.
    m_liveCapture->storeCheckpoint(m_sessionRecordedAt, SavedAudioPositions{m_liveCapture->mePCMBaseSampleOffset(),
                                                                            m_liveCapture->themPCMBaseSampleOffset()});
    m_transcript->rewriteSegmentFile();
    return snapshot;
}

}  // namespace vesk
