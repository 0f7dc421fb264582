#include "meeting/MeetingDrain.h"

#include "core/Async.h"
#include "core/Error.h"
#include "meeting/ProgressText.h"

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
QCoro::Task<> relabel(const MeetingDrainHooks& hooks)
{
    hooks.log(ArchivePassDecision::relabelStartLine);
    const std::optional<QString> outcome = hooks.statusLine();
    if (hooks.isCurrent())
        hooks.showStatus(ProgressText::labelling);
    co_await hooks.runRelabel();
    hooks.log(ArchivePassDecision::relabelDoneLine);
    const std::optional<QString> after = hooks.statusLine();
    if (hooks.isCurrent() && outcome && !ProgressText::isProgress(*outcome) && (!after || ProgressText::isProgress(*after)))
        hooks.setStatusLine(outcome);
}

}  // namespace

QCoro::Task<> run(MeetingDrainRequest request, MeetingDrainHooks hooks)
{
    if (!co_await boundedWait(hooks.flushProcessors))
        hooks.log(flushAbandonedLine);
    const DrainCounters counters = hooks.readCounters();
    hooks.cancelProcessors();
    if (!co_await boundedWait(hooks.drainResultChain))
        hooks.log(chainAbandonedLine);
    if (!hooks.sessionAlive())
        co_return;
    hooks.resetChunkDiarizationSkip();
    if (!hooks.isCurrent()) {
        hooks.log(ArchivePassDecision::staleLine);
        co_return;
    }
    hooks.showStatus(ProgressText::finishing);
    const QList<TranscriptSegment> snapshot = hooks.segments();
    const bool sparse = hooks.transcriptLooksIncomplete();
    const bool labels = hooks.speakerLabelsEnabled();
    hooks.log(ArchivePassDecision::metricsLine(counters, request.meOffset, request.themOffset, sparse));

    const std::optional<QString> reason = ArchivePassDecision::decide(counters, snapshot.size(), sparse);
    if (reason) {
        if (hooks.isCurrent()) {
            hooks.clearForFullPass();
            hooks.showStatus(ProgressText::transcribingSaved);
        }
        hooks.log(ArchivePassDecision::fullPassStartLine(*reason));
        const bool ok = co_await hooks.runFullPass();
        hooks.log(ArchivePassDecision::fullPassDoneLine(ok));
        if (labels)
            co_await relabel(hooks);
        if (hooks.isCurrent())
            hooks.finalizeTranscript(ok, snapshot, false, labels);
    } else {
        hooks.log(ArchivePassDecision::skippedLine(counters));
        if (labels) {
            co_await relabel(hooks);
            if (hooks.isCurrent())
                hooks.finalizeTranscript(true, snapshot, false, true);
        } else if (hooks.isCurrent()) {
            hooks.finalizeTranscript(true, snapshot, true, false);
        }
    }
    hooks.completeProcessing();
}

}  // namespace vesk::MeetingDrain
