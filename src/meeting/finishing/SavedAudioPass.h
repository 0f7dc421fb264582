#pragma once

#include "meeting/finishing/SavedStreamRecognition.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QCoroTask>
#include <QDateTime>
#include <memory>
#include <optional>

namespace vesk {

// What the full pass over a meeting's saved audio does besides recognising each stream.
class SavedAudioPassWork : public SavedStreamWork {
public:
    // Loads the archive recogniser and answers which model it is; throws when it cannot.
    virtual QCoro::Task<MeetingModel> ensureModelLoaded() = 0;
    // The small dictation model is installed, whichever model the pass runs on (it sets the attempt limit).
    virtual bool dictationModelInstalled() const = 0;
    virtual void resetChunkDiarizationSkip() = 0;
    virtual void suspendBackgroundModelLoad() = 0;
    // While on, the segment commit makes no per-segment echo test; the pass strips echoes once at its end.
    virtual void setPerSegmentEchoSuppressed(bool on) = 0;
    // Coalesce and start the one-shot checkpoint write.
    virtual void afterBatch() = 0;
    virtual void setStatusLine(const QString& line) = 0;
    // The microphone-only notice, unless a system-audio notice already explains it.
    virtual void showMicOnlyNotice() = 0;
    // Echo strip, coalescing, registries, labels, and the "Transcribing" texts cleared.
    virtual void wrapUp() = 0;
};

struct SavedAudioPassRequest {
    std::optional<TranscriptPersistence> persistence;
    bool suppressMicOnlyNotice = false;
    bool skipChunkDiarization = true;
    bool micFirst = true;
    QDateTime baseDate;
    qint64 batchSamples = ArchiveAudio::batchSamples;
};

// Re-transcribes both saved files from the start in two-minute batches, each window within the attempt limit of the
// installation.
namespace SavedAudioPass {

inline const QString modelUnavailableSentence = QStringLiteral("Speech model unavailable for transcription.");
inline const QString micOnlySentence =
    QStringLiteral("Transcribed your microphone only — system audio wasn’t captured for this meeting.");

// False when the pass did not run to its end (stale, cancelled, or no model); true when it did or when there
// was nothing to transcribe.
QCoro::Task<bool> run(SavedAudioPassRequest request, std::shared_ptr<SavedAudioPassWork> work);

}  // namespace SavedAudioPass
}  // namespace vesk
