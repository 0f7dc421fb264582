#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vesk {

// The two saved streams of a meeting: the microphone ("me") and the system audio ("them").
enum class ArchivedPCMStream { me, them };

// Arithmetic over a meeting's saved 16 kHz mono 16-bit audio: levels, silence, and how the finishing passes cut
// the files into batches and windows. Pure; safe from any thread.
namespace ArchiveAudio {

inline constexpr qint64 sampleRate = 16000;
// Streams, batch shares and windows shorter than this (0.5 s) are never sent to a recogniser.
inline constexpr qint64 minimumSamples = 8000;
inline constexpr qint64 batchSamples = 1920000;       // 120 s
inline constexpr qint64 windowSamples = 320000;       // 20 s
inline constexpr qint64 diarizationWindowSamples = 7680000;  // 480 s
// Windows quieter than this RMS level hold no speech worth recognising or labelling.
inline constexpr float silenceRMS = 0.0012f;

QString streamName(ArchivedPCMStream stream);
// "You" for the microphone, "Them" for the system audio.
QString progressLabel(ArchivedPCMStream stream);

// RMS of about 8000 evenly strided samples, each sample / 32768; 0 for fewer than 2 bytes.
float pcmRMS(const QByteArray& bytes);
// Peak magnitude at most 29 and mean magnitude below 5 over about 4000 strided samples; empty counts as silent.
bool pcmIsSilent(const QByteArray& bytes);
QList<float> toFloatSamples(const QByteArray& bytes);

struct SampleRange {
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const SampleRange&) const = default;
};

// One stream's share of one batch of the full pass.
struct BatchShare {
    ArchivedPCMStream stream = ArchivedPCMStream::me;
    SampleRange range;
    bool operator==(const BatchShare&) const = default;
};

// Seconds shown as the total of the progress text: the longer file, rounded up, at least 1.
qint64 totalSeconds(qint64 longerStreamSamples);
// The batches of a full pass over both files, each batch's shares in stream order (microphone first when
// `micFirst`); a stream shorter than the minimum never appears, nor does a share shorter than the minimum.
// `batchLength`: the batches' length in samples.
QList<QList<BatchShare>> batchPlan(qint64 micSamples, qint64 themSamples, bool micFirst,
                                   qint64 batchLength = batchSamples);
// Consecutive windows of `windowLength` over [start, end), the last one shorter.
QList<SampleRange> windows(SampleRange range, qint64 windowLength);

// "Transcribing <label>… <min(total, t)>s of <total>s".
QString progressText(ArchivedPCMStream stream, qint64 windowEndSecond, qint64 totalSeconds);
// Limit of one diarization of a window of `seconds`: 1.25 × d + 20, at least 45 s and at most 180 s.
double diarizationTimeoutSeconds(double seconds);

// Lifecycle notes of the recognition of a saved stream.
QString silentWindowLine(ArchivedPCMStream stream, double startSeconds, double durationSeconds, float rms);
QString emptyTextLine(ArchivedPCMStream stream, double startSeconds, double durationSeconds, float rms);
QString recognisedLine(ArchivedPCMStream stream, double startSeconds, double durationSeconds, float rms,
                       qsizetype characters);
QString timeoutLine(ArchivedPCMStream stream, double startSeconds);
QString errorLine(ArchivedPCMStream stream, double startSeconds, const QString& description);
QString retryLine(int limitSeconds);
inline const QString staleWindowLine = QStringLiteral("archive_batch_aborted stale_or_cancelled");

}  // namespace ArchiveAudio
}  // namespace vesk
