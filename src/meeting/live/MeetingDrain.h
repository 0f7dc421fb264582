#pragma once

#include "meeting/live/ArchivePassDecision.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/transcript/TranscriptCoverage.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QCoroTask>
#include <QList>
#include <chrono>
#include <memory>
#include <optional>

namespace vesk {

// The two live recognisers a stop took out of the live path, and the system-audio results it left queued.
class StoppedRecognizers {
public:
    virtual ~StoppedRecognizers() = default;
    // Final flush of the microphone recogniser, then the system-audio one, each on its own executor; ends when
    // their workers have finished the queued chunks.
    virtual QCoro::Task<> flush() = 0;
    // The six counters (and the audio captured before attachment), read after the flush.
    virtual DrainCounters counters() const = 0;
    // Where the recognisers have got to in the saved files.
    virtual SavedAudioPositions positions() const = 0;
    // Cancels both recognisers; they drop whatever they still hold.
    virtual void cancel() = 0;
    // Cancels the system-audio result chain and ends when its task has ended.
    virtual QCoro::Task<> drainResultChain() = 0;
};

// The finishing steps the drain orders, on the transcript and the meeting's files. An implementation outlives
// its owner safely: once the owner is gone, `ownerAlive` says so and the drain stops.
class DrainSteps {
public:
    virtual ~DrainSteps() = default;
    virtual bool ownerAlive() const = 0;
    // The work is still current: not cancelled, same generation, same meeting.
    virtual bool isCurrent() const = 0;
    virtual void resetChunkDiarizationSkip() = 0;
    // Shows a text on both the status line and the interim line.
    virtual void showStatus(const QString& text) = 0;
    virtual std::optional<QString> statusLine() const = 0;
    virtual void setStatusLine(const std::optional<QString>& line) = 0;
    virtual QList<TranscriptSegment> segments() const = 0;
    virtual bool transcriptLooksIncomplete() const = 0;
    virtual bool speakerLabelsEnabled() const = 0;
    // Keeps the names of the remote speakers with the stretches their lines cover, before any text is cleared,
    // for the relabel to give back.
    virtual void keepSpeakerNames() = 0;
    // Empties the transcript and the segment order for the full pass.
    virtual void clearForFullPass() = 0;
    virtual QCoro::Task<bool> runFullPass() = 0;
    virtual QCoro::Task<> runRelabel() = 0;
    virtual void finalizeTranscript(bool checkCompleteness, const QList<TranscriptSegment>& liveSnapshot,
                                    bool restoreLiveSnapshot, bool skipDensityComparison) = 0;
    virtual void completeProcessing() = 0;
    virtual void log(const QString& line) = 0;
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

QCoro::Task<> run(MeetingDrainRequest request, std::shared_ptr<StoppedRecognizers> recognizers,
                  std::shared_ptr<DrainSteps> steps);

}  // namespace MeetingDrain
}  // namespace vesk
