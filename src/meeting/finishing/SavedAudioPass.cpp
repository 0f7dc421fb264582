#include "meeting/finishing/SavedAudioPass.h"

namespace vesk::SavedAudioPass {

QCoro::Task<bool> run(SavedAudioPassRequest request, std::shared_ptr<SavedAudioPassWork> work)
{
    if (!work->isCurrent())
        co_return false;
    if (!request.persistence)
        co_return true;
    const TranscriptPersistence files = *request.persistence;
    const qint64 micSamples = TranscriptPersistence::sampleCount(files.micPCMPath());
    const qint64 themSamples = TranscriptPersistence::sampleCount(files.themPCMPath());
    work->resetChunkDiarizationSkip();
    const auto plan = ArchiveAudio::batchPlan(micSamples, themSamples, request.micFirst, request.batchSamples);
    if (plan.isEmpty())
        co_return true;

    std::optional<MeetingModel> model;
    try {
        model = co_await work->ensureModelLoaded();
    } catch (...) {
    }
    if (!model) {
        work->setStatusLine(modelUnavailableSentence);
        co_return false;
    }
    if (!work->isCurrent())
        co_return false;

    const int limit = SavedStreamRecognition::attemptLimitSeconds(work->dictationModelInstalled());
    const qint64 total = ArchiveAudio::totalSeconds(std::max(micSamples, themSamples));
    work->suspendBackgroundModelLoad();
    work->setPerSegmentEchoSuppressed(true);
    for (const auto& batch : plan) {
        if (!work->isCurrent()) {
            work->setPerSegmentEchoSuppressed(false);
            co_return false;
        }
        for (const ArchiveAudio::BatchShare& share : batch) {
            const QString path = share.stream == ArchivedPCMStream::me ? files.micPCMPath() : files.themPCMPath();
            // Named, not built inside the awaited call (the await rule, core/Async.h).
            const SavedStreamRange range{share.stream, share.range, request.baseDate, total, request.skipChunkDiarization,
                                         limit, path};
            const std::shared_ptr<SavedStreamWork> stream = work;
            co_await SavedStreamRecognition::run(range, stream);
        }
        if (work->isCurrent())
            work->afterBatch();
    }
    if (themSamples < ArchiveAudio::minimumSamples && !request.suppressMicOnlyNotice)
        work->showMicOnlyNotice();
    if (!work->isCurrent()) {
        work->setPerSegmentEchoSuppressed(false);
        co_return false;
    }
    work->wrapUp();
    work->setPerSegmentEchoSuppressed(false);
    co_return true;
}

}  // namespace vesk::SavedAudioPass
