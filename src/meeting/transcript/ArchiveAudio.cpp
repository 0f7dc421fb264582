#include "meeting/transcript/ArchiveAudio.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vesk::ArchiveAudio {

namespace {

constexpr qint64 rmsVisitedSamples = 8000;
constexpr qint64 silenceVisitedSamples = 4000;
constexpr int silencePeakLimit = 29;
constexpr qint64 silenceMeanLimit = 5;

qint16 sampleAt(const QByteArray& bytes, qint64 index)
{
    return qFromLittleEndian<qint16>(bytes.constData() + index * 2);
}

qint64 stride(qint64 n, qint64 visited)
{
    return n >= visited ? n / visited : 1;
}

QString seconds(double value)
{
    return QString::number(value, 'f', 1);
}

QString timedWindow(const char* event, ArchivedPCMStream stream, double start, double duration, float rms)
{
    return QStringLiteral("%1 stream=%2 start=%3s dur=%4s rms=%5")
        .arg(QLatin1String(event), streamName(stream), seconds(start), seconds(duration),
             QString::number(double(rms), 'f', 5));
}

}  // namespace

QString streamName(ArchivedPCMStream stream)
{
    return stream == ArchivedPCMStream::me ? QStringLiteral("me") : QStringLiteral("them");
}

QString progressLabel(ArchivedPCMStream stream)
{
    return stream == ArchivedPCMStream::me ? QStringLiteral("You") : QStringLiteral("Them");
}

float pcmRMS(const QByteArray& bytes)
{
    const qint64 n = bytes.size() / 2;
    if (n < 1)
        return 0;
    const qint64 step = stride(n, rmsVisitedSamples);
    float sum = 0;
    qint64 count = 0;
    for (qint64 i = 0; i < n; i += step) {
        const float v = float(sampleAt(bytes, i)) / 32768.0f;
        sum += v * v;
        ++count;
    }
    return count == 0 ? 0 : std::sqrt(sum / float(count));
}

bool pcmIsSilent(const QByteArray& bytes)
{
    const qint64 n = bytes.size() / 2;
    if (n < 1)
        return true;
    const qint64 step = stride(n, silenceVisitedSamples);
    int peak = 0;
    qint64 sum = 0;
    qint64 count = 0;
    for (qint64 i = 0; i < n; i += step) {
        const int magnitude = std::abs(int(sampleAt(bytes, i)));
        peak = std::max(peak, magnitude);
        sum += magnitude;
        ++count;
    }
    if (peak > silencePeakLimit)
        return false;
    return sum / count < silenceMeanLimit;
}

QList<float> toFloatSamples(const QByteArray& bytes)
{
    const qint64 n = bytes.size() / 2;
    QList<float> samples;
    samples.reserve(n);
    for (qint64 i = 0; i < n; ++i)
        samples.append(float(sampleAt(bytes, i)) / 32768.0f);
    return samples;
}

qint64 totalSeconds(qint64 longerStreamSamples)
{
    const qint64 rounded = (std::max<qint64>(longerStreamSamples, 0) + sampleRate - 1) / sampleRate;
    return std::max<qint64>(rounded, 1);
}

QList<QList<BatchShare>> batchPlan(qint64 micSamples, qint64 themSamples, bool micFirst, qint64 batchLength)
{
    const qint64 longer = std::max(micSamples, themSamples);
    const QList<std::pair<ArchivedPCMStream, qint64>> order =
        micFirst ? QList<std::pair<ArchivedPCMStream, qint64>>{{ArchivedPCMStream::me, micSamples},
                                                              {ArchivedPCMStream::them, themSamples}}
                 : QList<std::pair<ArchivedPCMStream, qint64>>{{ArchivedPCMStream::them, themSamples},
                                                              {ArchivedPCMStream::me, micSamples}};
    QList<QList<BatchShare>> batches;
    if (micSamples < minimumSamples && themSamples < minimumSamples)
        return batches;
    const qint64 step = std::max<qint64>(batchLength, minimumSamples);
    for (qint64 s = 0; s < longer; s += step) {
        const qint64 e = std::min(s + step, longer);
        QList<BatchShare> shares;
        for (const auto& [stream, length] : order) {
            if (length < minimumSamples)
                continue;
            const SampleRange share{s, std::min(length, e)};
            if (share.end - share.start >= minimumSamples)
                shares.append({stream, share});
        }
        batches.append(shares);
    }
    return batches;
}

QList<SampleRange> windows(SampleRange range, qint64 windowLength)
{
    QList<SampleRange> result;
    for (qint64 w = range.start; w < range.end; w += windowLength)
        result.append({w, std::min(w + windowLength, range.end)});
    return result;
}

QString progressText(ArchivedPCMStream stream, qint64 windowEndSecond, qint64 totalSeconds)
{
    return QStringLiteral("Transcribing %1… %2s of %3s")
        .arg(progressLabel(stream))
        .arg(std::min(totalSeconds, windowEndSecond))
        .arg(totalSeconds);
}

double diarizationTimeoutSeconds(double seconds)
{
    return std::min(std::max(1.25 * seconds + 20.0, 45.0), 180.0);
}

QString silentWindowLine(ArchivedPCMStream stream, double startSeconds, double durationSeconds, float rms)
{
    return timedWindow("skip_silent", stream, startSeconds, durationSeconds, rms);
}

QString emptyTextLine(ArchivedPCMStream stream, double startSeconds, double durationSeconds, float rms)
{
    return timedWindow("empty_asr", stream, startSeconds, durationSeconds, rms);
}

QString recognisedLine(ArchivedPCMStream stream, double startSeconds, double durationSeconds, float rms,
                       qsizetype characters)
{
    return timedWindow("archive_asr", stream, startSeconds, durationSeconds, rms) +
           QStringLiteral(" chars=%1").arg(characters);
}

QString timeoutLine(ArchivedPCMStream stream, double startSeconds)
{
    return QStringLiteral("asr_timeout_or_cancel stream=%1 start=%2s").arg(streamName(stream), seconds(startSeconds));
}

QString errorLine(ArchivedPCMStream stream, double startSeconds, const QString& description)
{
    return QStringLiteral("asr_error stream=%1 start=%2s ").arg(streamName(stream), seconds(startSeconds)) + description;
}

QString retryLine(int limitSeconds)
{
    return QStringLiteral("asr_timeout_retry timeout=%1").arg(limitSeconds);
}

}  // namespace vesk::ArchiveAudio
