#include "meeting/finishing/KeptAudioExpiry.h"

#include "core/Async.h"
#include "core/Logging.h"
#include "core/WallClock.h"
#include "meeting/transcript/AudioAwaitingLanguage.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QPointer>
#include <memory>
#include <limits>

namespace vesk {

namespace {

VESK_DEFINE_LOG(lcKeptAudio, "TranscriptionSession")

}  // namespace

KeptAudioExpiry::KeptAudioExpiry(QObject* parent)
    : QObject(parent)
    , m_wallClock(&WallClock::system())
{
}

KeptAudioExpiry::~KeptAudioExpiry()
{
    if (m_hourlyCheck)
        m_hourlyCheck->cancel();
}

void KeptAudioExpiry::startHourlyCheck()
{
    if (m_hourlyCheck)
        return;
    const CancellationToken token;
    m_hourlyCheck = token;
    [](QPointer<KeptAudioExpiry> self, CancellationToken token) -> QCoro::Task<> {
        while (self && !token.isCancelled()) {
            auto pause = sleepFor(checkInterval, token);
            const bool slept = co_await pause;
            if (!slept || !self || token.isCancelled())
                co_return;
            emit self->checkDue();
        }
    }(this, token);
}

int KeptAudioExpiry::removeExpired(const QSet<QString>& inUse)
{
    const QDateTime now = m_wallClock->now();
    int removed = 0;
    // Every look at the history comes here: the checkpoints of meetings not in use are read for their dates and marks
    // only, and one is read in full (its lines with it) only once its kept audio is due, and acted on only where that
    // read accepts it.
    for (const CheckpointSummary& summary : TranscriptPersistence::scanCheckpointSummaries(inUse)) {
        if (!summary.audioAwaitsLanguage || AudioAwaitingLanguage::keptUntil(summary.startedAt) >= now)
            continue;
        const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(summary.meetingID);
        const std::optional<TranscriptCheckpoint> checkpoint = files ? files->loadCheckpoint() : std::nullopt;
        if (!checkpoint || !checkpoint->audioAwaitsLanguage || !AudioAwaitingLanguage::keptTimeOver(*checkpoint, now))
            continue;
        if (remove(*checkpoint, now))
            ++removed;
        else
            emit filesKept(checkpoint->title);
    }
    return removed;
}

bool KeptAudioExpiry::remove(const TranscriptCheckpoint& checkpoint, const QDateTime& now)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(checkpoint.meetingID);
    if (!files)
        return false;
    if (!historyTakesNewerLines(*files, checkpoint, now)) {
        qCWarning(lcKeptAudio, "Meeting %s: its files were to go, but the history could not take their lines: "
                               "they are kept.",
                  qUtf8Printable(checkpoint.meetingID));
        return false;
    }
    files->deleteTranscriptFiles();
    return true;
}

bool KeptAudioExpiry::historyTakesNewerLines(const TranscriptPersistence& files, const TranscriptCheckpoint& checkpoint,
                                             const QDateTime& now)
{
    return MeetingHistoryStore::takeLinesBeforeRemoval(
        checkpoint, SavedSpeakerLabels::restoredLines(checkpoint, files.loadSegments()), now);
}

}  // namespace vesk
