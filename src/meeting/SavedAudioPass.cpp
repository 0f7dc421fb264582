#include "meeting/SavedAudioPass.h"

namespace vesk::SavedAudioPass {

QCoro::Task<bool> run(SavedAudioPassRequest request, SavedAudioPassHooks hooks)
{
    if (!hooks.stream.isCurrent())
        co_return false;
    if (!request.persistence)
        co_return true;
    const TranscriptPersistence files = *request.persistence;
    const qint64 micSamples = TranscriptPersistence::sampleCount(files.micPCMPath());
    const qint64 themSamples = TranscriptPersistence::sampleCount(files.themPCMPath());
    hooks.resetChunkDiarizationSkip();
    const auto plan = ArchiveAudio::batchPlan(micSamples, themSamples, request.micFirst);
    if (plan.isEmpty())
        co_return true;

    bool loaded = true;
    try {
        co_await hooks.ensureModelLoaded();
    } catch (...) {
        loaded = false;
    }
    if (!loaded) {
        hooks.setStatusLine(modelUnavailableSentence);
        co_return false;
    }
    if (!hooks.stream.isCurrent())
        co_return false;

    const qint64 total = ArchiveAudio::totalSeconds(std::max(micSamples, themSamples));
    hooks.suspendBackgroundModelLoad();
    hooks.setPerSegmentEchoSuppressed(true);
    for (const auto& batch : plan) {
        if (!hooks.stream.isCurrent()) {
            hooks.setPerSegmentEchoSuppressed(false);
            co_return false;
        }
        for (const ArchiveAudio::BatchShare& share : batch) {
            const QString path = share.stream == ArchivedPCMStream::me ? files.micPCMPath() : files.themPCMPath();
            SavedStreamHooks stream = hooks.stream;
            stream.read = [path](qint64 from, qint64 to) { return TranscriptPersistence::readPCMSamples(path, from, to); };
            // Named, not built inside the awaited call (the await rule, core/Async.h).
            const SavedStreamRange range{share.stream, share.range, request.baseDate, total,
                                         request.skipChunkDiarization, request.attemptLimitSeconds};
            co_await SavedStreamRecognition::run(range, stream);
        }
        if (hooks.stream.isCurrent())
            hooks.afterBatch();
    }
    if (themSamples < ArchiveAudio::minimumSamples && !request.suppressMicOnlyNotice)
        hooks.showMicOnlyNotice();
    if (!hooks.stream.isCurrent()) {
        hooks.setPerSegmentEchoSuppressed(false);
        co_return false;
    }
    hooks.wrapUp();
    hooks.setPerSegmentEchoSuppressed(false);
    co_return true;
}

}  // namespace vesk::SavedAudioPass
