#include "meeting/session/TranscriptionSession.h"

#include "core/Logging.h"
#include "meeting/finishing/KeptAudioExpiry.h"
#include "meeting/base/MeetingTexts.h"

// How the meeting on screen is left, the same way whatever leaves it ("Done", a new meeting's start, another meeting
// opened from the history): what stands on disk goes to the history first, and its files go only once the history
// holds it. Quitting leaves nothing: the next start finds the files as they are.

namespace vesk {

namespace {

VESK_DEFINE_LOG(lcSessionLeave, "TranscriptionSession")

}  // namespace

std::optional<QString> TranscriptionSession::leaveMeetingOnScreen()
{
    // A change that no file took is written once more before the meeting goes from the screen; still refused, the
    // screen shown next says it was lost. A meeting whose files stay because the history refused it is told there
    // too.
    std::optional<QString> leftNotice;
    if (m_run->hasUnsavedChange()) {
        saveRenameOfSavedMeeting();
        if (m_run->hasUnsavedChange())
            leftNotice = MeetingTexts::renameNotSaved(m_run->title());
    }
    // A copy the disk refused leaves the meeting's files as its only whole copy: they stay for the next start, whose
    // import lists them once there is room. A saved meeting is not saved again, but its copy may be behind its files
    // all the same (a re-transcription's the disk refused), or its checkpoint may hold what the history's lines do
    // not (a name given after they were written): the history takes those lines before the files go or change.
    bool historyHoldsIt = true;
    if (!m_viewingHistoryMeetingID) {
        historyHoldsIt = m_finisher->saveMeetingHistoryEntry(m_hasSyncedThisTranscript, std::nullopt);
    } else if (!m_finisher->historyHoldsTranscriptOf(*m_viewingHistoryMeetingID)) {
        historyHoldsIt = false;
    } else if (const std::optional<TranscriptPersistence>& files = m_run->files()) {
        if (const std::optional<TranscriptCheckpoint> checkpoint = files->loadCheckpoint())
            historyHoldsIt = KeptAudioExpiry::historyTakesNewerLines(*files, *checkpoint,
                                                                     QDateTime::currentDateTimeUtc());
    }
    const bool keepsAudio = keepFinishedMeetingsAudio();
    const QString id = m_run->id().value_or(QStringLiteral("without an id"));
    if (historyHoldsIt && !keepsAudio) {
        m_run->deleteFiles();
    } else if (!historyHoldsIt && m_run->files()) {
        qCWarning(lcSessionLeave, "Meeting %s: its files are kept, the history could not take its transcript.",
                  qUtf8Printable(id));
        if (!leftNotice)
            leftNotice = MeetingTexts::leftMeetingKeptInFiles(m_run->title());
    } else if (!historyHoldsIt) {
        qCWarning(lcSessionLeave, "Meeting %s: the history could not take its transcript, and it has no files of its "
                                  "own: what the history lacks is lost.",
                  qUtf8Printable(id));
    }
    m_run->forget();
    return leftNotice;
}

}  // namespace vesk
