#pragma once

#include "meeting/ArchiveSpeakerMapping.h"
#include "meeting/TranscriptPersistence.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <functional>
#include <optional>

namespace vesk {

// What the speaker relabel stage needs of the session.
struct SpeakerLabellingHooks {
    std::function<bool()> isCurrent;
    std::function<QList<TranscriptSegment>()> segments;
    std::function<void(const QList<TranscriptSegment>&)> setSegments;
    ThemSpeakerRegistry* meRegistry = nullptr;
    ThemSpeakerRegistry* themRegistry = nullptr;
    // True once the diarization model is ready, within the limit.
    std::function<QCoro::Task<bool>(double limitSeconds)> waitForModel;
    // One window's diarization under its time-out; none after a time-out or failure.
    std::function<QCoro::Task<std::optional<DiarizationResult>>(QVector<float> samples, double timeoutSeconds)> diarize;
    // Shows a text in the status line and the interim line.
    std::function<void(const QString&)> showStatus;
    std::function<void(const QString&)> log;
    // The speaker model was not ready: the session says so (labels kept).
    std::function<void()> modelNotReady;
    // Relabels every segment of the stream from the registries.
    std::function<void(ArchivedPCMStream)> relabelStream;
    // Echo strip, coalescing, registries and labels over the whole transcript.
    std::function<void()> tidyTranscript;
    // Clears "Labelling…" and "Loading speaker…" texts from both lines.
    std::function<void()> clearLabellingTexts;
};

// Labels the speakers of a stopped meeting again from its saved audio, on the real diarization engine.
namespace ArchiveSpeakerLabelling {

inline constexpr double speakerModelWaitSeconds = 20;
inline const QString modelTimeoutLine = QStringLiteral("archive_diarize_load_timeout_or_failed keeping_asr_text");

// The whole stage: wait for the model, diarize the microphone then the system audio, apply the labels.
QCoro::Task<> run(std::optional<TranscriptPersistence> persistence, std::optional<QDateTime> recordedAt,
                  SpeakerLabellingHooks hooks);

// One stream's saved audio in 480-second windows.
QCoro::Task<> diarizeStream(ArchivedPCMStream stream, TranscriptPersistence persistence, QDateTime recordedAt,
                            SpeakerLabellingHooks hooks);

// "<label>=<segments>" per label, sorted as plain text, joined by ",".
QString labelSummary(const QList<TranscriptSegment>& segments);
// The summary line and texts after the labels are applied.
void applyLabels(SpeakerLabellingHooks hooks);

}  // namespace ArchiveSpeakerLabelling
}  // namespace vesk
