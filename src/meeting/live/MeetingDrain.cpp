#include "meeting/live/MeetingDrain.h"

#include "core/Async.h"
#include "core/Error.h"
#include "meeting/base/ProgressText.h"

#include <functional>

namespace vesk::MeetingDrain {

namespace {

// Waits for the work up to the bound; true when it ended in time.
QCoro::Task<bool> boundedWait(std::function<QCoro::Task<>()> work)
{
    try {
        // Named values only in the awaited call (the await rule, core/Async.h).
        const SharedTask<void>::Work job = [work](CancellationToken) -> QCoro::Task<> { co_await work(); };
        const Clock::Duration limit = abandonWorkAfter;
        co_await withTimeout<void>(job, limit);
        co_return true;
    } catch (const TimeoutError&) {
        co_return false;
    }
}

// The relabel stage shows its progress where the pass may have left an outcome sentence (no model, microphone
// only); the completion clears progress texts, so that sentence comes back unless the stage said something of
// its own.
QCoro::Task<> relabel(std::shared_ptr<DrainSteps> steps)
{
    steps->log(ArchivePassDecision::relabelStartLine);
    const std::optional<QString> outcome = steps->statusLine();
    if (steps->isCurrent())
        steps->showStatus(ProgressText::labelling);
    co_await steps->runRelabel();
    steps->log(ArchivePassDecision::relabelDoneLine);
    const std::optional<QString> after = steps->statusLine();
    if (steps->isCurrent() && outcome && !ProgressText::isProgress(*outcome) && (!after || ProgressText::isProgress(*after)))
        steps->setStatusLine(outcome);
}

}  // namespace

QCoro::Task<> run(MeetingDrainRequest request, std::shared_ptr<StoppedRecognizers> recognizers,
                  std::shared_ptr<DrainSteps> steps)
{
    const std::function<QCoro::Task<>()> flush = [recognizers] { return recognizers->flush(); };
    const bool flushed = co_await boundedWait(flush);
    if (!flushed)
        steps->log(flushAbandonedLine);
    const DrainCounters counters = recognizers->counters();
    recognizers->cancel();
    const std::function<QCoro::Task<>()> chain = [recognizers] { return recognizers->drainResultChain(); };
    const bool chainEnded = co_await boundedWait(chain);
    if (!chainEnded)
        steps->log(chainAbandonedLine);
    if (!steps->ownerAlive())
        co_return;
    steps->resetChunkDiarizationSkip();
    if (!steps->isCurrent()) {
        steps->log(ArchivePassDecision::staleLine);
        co_return;
    }
    steps->showStatus(ProgressText::finishing);
    const QList<TranscriptSegment> snapshot = steps->segments();
    const bool sparse = steps->transcriptLooksIncomplete();
    const bool labels = steps->speakerLabelsEnabled();
    steps->log(ArchivePassDecision::metricsLine(counters, request.meOffset, request.themOffset, sparse));
    if (labels)
        steps->keepSpeakerNames();

    const std::optional<QString> reason = ArchivePassDecision::decide(counters, snapshot.size(), sparse);
    if (reason) {
        if (steps->isCurrent()) {
            steps->clearForFullPass();
            steps->showStatus(ProgressText::transcribingSaved);
        }
        steps->log(ArchivePassDecision::fullPassStartLine(*reason));
        const bool ok = co_await steps->runFullPass();
        steps->log(ArchivePassDecision::fullPassDoneLine(ok));
        if (labels)
            co_await relabel(steps);
        if (steps->isCurrent())
            steps->finalizeTranscript(ok, snapshot, false, labels);
    } else {
        steps->log(ArchivePassDecision::skippedLine(counters));
        if (labels) {
            co_await relabel(steps);
            if (steps->isCurrent())
                steps->finalizeTranscript(true, snapshot, false, true);
        } else if (steps->isCurrent()) {
            steps->finalizeTranscript(true, snapshot, true, false);
        }
    }
    steps->completeProcessing();
}

}  // namespace vesk::MeetingDrain
