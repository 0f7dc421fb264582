#pragma once

#include "meeting/ArchivePassDecision.h"
#include "meeting/FinalTranscriptChoice.h"
#include "meeting/TranscriptSegment.h"

#include <QCoroTask>
#include <QList>
#include <chrono>
#include <functional>

namespace vesk {

// What the drain after Stop needs of the session and of the two live processors it took over. The live path
// provides the processor calls; the session provides the rest.
struct MeetingDrainHooks {
    // Final flush of the microphone processor, then the system-audio one, each on its own executor; ends when
    // their workers have finished the queued chunks.
    std::function<QCoro::Task<>()> flushProcessors;
    // The six counters (and the audio captured before attachment), read after the flush.
    std::function<DrainCounters()> readCounters;
    // Cancels both processors; they drop whatever they still hold.
    std::function<void()> cancelProcessors;
    // Cancels the system-audio result chain and ends when its task has ended.
    std::function<QCoro::Task<>()> drainResultChain;
    // The session still exists.
    std::function<bool()> sessionAlive;
    std::function<bool()> isCurrent;
    std::function<void()> resetChunkDiarizationSkip;
    std::function<void(const QString&)> showStatus;
    std::function<std::optional<QString>()> statusLine;
    std::function<void(const std::optional<QString>&)> setStatusLine;
    std::function<QList<TranscriptSegment>()> segments;
    std::function<bool()> transcriptLooksIncomplete;
    std::function<bool()> speakerLabelsEnabled;
    // Empties the transcript and the segment order for the full pass.
    std::function<void()> clearForFullPass;
    std::function<QCoro::Task<bool>()> runFullPass;
    std::function<QCoro::Task<>()> runRelabel;
    std::function<void(bool checkCompleteness, QList<TranscriptSegment> liveSnapshot, bool restoreLiveSnapshot,
                       bool skipDensityComparison)>
        finalizeTranscript;
    std::function<void()> completeProcessing;
    std::function<void(const QString&)> log;
};

struct MeetingDrainRequest {
    qint64 meOffset = 0;  // base sample offsets at stop; only logged
    qint64 themOffset = 0;
};

// The drain after Stop: flush, decide, re-transcribe or keep, relabel, choose, complete.
namespace MeetingDrain {

// How long the drain waits for a hung worker or result chain before it abandons the wait, so that a meeting
// never stays in processing for ever.
inline constexpr std::chrono::seconds abandonWorkAfter{30};
inline const QString flushAbandonedLine = QStringLiteral("archive_drain_wait_abandoned stage=flush");
inline const QString chainAbandonedLine = QStringLiteral("archive_drain_wait_abandoned stage=result_chain");

QCoro::Task<> run(MeetingDrainRequest request, MeetingDrainHooks hooks);

}  // namespace MeetingDrain
}  // namespace vesk
