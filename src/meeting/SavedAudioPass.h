#pragma once

#include "meeting/SavedStreamRecognition.h"
#include "meeting/TranscriptPersistence.h"

#include <QCoroTask>
#include <QDateTime>
#include <functional>
#include <optional>

namespace vesk {

// What the full pass over a meeting's saved audio needs of the session besides the stream hooks.
struct SavedAudioPassHooks {
    SavedStreamHooks stream;  // `read` is filled by the pass for each file
    // Loads the archive recogniser; throws when it cannot.
    std::function<QCoro::Task<>()> ensureModelLoaded;
    std::function<void()> resetChunkDiarizationSkip;
    std::function<void()> suspendBackgroundModelLoad;
    // While on, the segment commit makes no per-segment echo test; the pass strips echoes once at its end.
    std::function<void(bool)> setPerSegmentEchoSuppressed;
    // Coalesce and start the one-shot checkpoint write.
    std::function<void()> afterBatch;
    std::function<void(const QString&)> setStatusLine;
    // The microphone-only notice, unless a system-audio notice already explains it.
    std::function<void()> showMicOnlyNotice;
    // Echo strip, coalescing, registries, labels, and the "Transcribing" texts cleared.
    std::function<void()> wrapUp;
};

struct SavedAudioPassRequest {
    std::optional<TranscriptPersistence> persistence;
    bool suppressMicOnlyNotice = false;
    bool skipChunkDiarization = true;
    bool micFirst = true;
    QDateTime baseDate;
    int attemptLimitSeconds = SavedStreamRecognition::limitSeconds;
};

// Re-transcribes both saved files from the start in two-minute batches.
namespace SavedAudioPass {

inline const QString modelUnavailableSentence = QStringLiteral("Speech model unavailable for transcription.");
inline const QString micOnlySentence =
    QStringLiteral("Transcribed your microphone only — system audio wasn’t captured for this meeting.");

// False when the pass did not run to its end (stale, cancelled, or no model); true when it did or when there
// was nothing to transcribe.
QCoro::Task<bool> run(SavedAudioPassRequest request, SavedAudioPassHooks hooks);

}  // namespace SavedAudioPass
}  // namespace vesk
