#include "speech/WhisperStreamProcessor.h"

#include "core/CancellationStop.h"
#include "core/DiagnosticsLogger.h"
#include "core/Logging.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/WhisperTranscriptionError.h"

#include <QCoroSignal>
#include <QtEndian>
#include <cmath>

VESK_DEFINE_LOG(lcStreamProcessor, "WhisperStreamProcessor")

namespace vesk {

namespace {

constexpr double kVadFrameLengthSeconds = 0.1;
constexpr double kVadFrameOverlapSeconds = 0.025;


void appendSamples(QVector<float>& to, const float* from, qsizetype count)
{
    const qsizetype old = to.size();
    to.resize(old + count);
    std::copy(from, from + count, to.begin() + old);
}

qint64 sizeOf(const QList<WhisperStreamProcessor::PendingChunk>& chunks)
{
    qint64 total = 0;
    for (const auto& chunk : chunks)
        total += chunk.samples.size();
    return total;
}

}  // namespace

WhisperStreamProcessor::Preset WhisperStreamProcessor::Preset::large()
{
    return {64000, 32000, 160000, 0.012f, 0.004f};
}

WhisperStreamProcessor::Preset WhisperStreamProcessor::Preset::small()
{
    return {12000, 4000, 48000, 0.007f, 0.004f};
}

float WhisperStreamProcessor::Preset::energyThresholdFor(const QString& speakerLabel) const
{
    return speakerLabel == QLatin1String("Me") ? meEnergyThreshold : themEnergyThreshold;
}

WhisperStreamProcessor::Configuration WhisperStreamProcessor::Configuration::forStream(
    const QString& speakerLabel, WhisperTranscriptionEngine& engine, const Preset& preset,
    std::optional<MeetingLanguage> language)
{
    Configuration configuration;
    configuration.speakerLabel = speakerLabel;
    configuration.engine = &engine;
    configuration.minChunkSamples = preset.minChunkSamples;
    configuration.minFlushSamples = preset.minFlushSamples;
    configuration.energyThreshold = preset.energyThresholdFor(speakerLabel);
    configuration.forcedEmitSamples = preset.forcedEmitSamples;
    configuration.language = language;
    return configuration;
}

WhisperStreamProcessor::LiveEngineChoice WhisperStreamProcessor::liveEngineForMe(MeetingModel model)
{
    if (model == MeetingModel::multilingual || (!SpeechEngines::flags().dictationModelLoaded && !SpeechEngines::isDictationModelInstalled()))
        return {&SpeechEngines::meetingEngine(), Preset::large()};
    return {&SpeechEngines::dictationEngine(), Preset::small()};
}

WhisperStreamProcessor::LiveEngineChoice WhisperStreamProcessor::liveEngineForThem(MeetingModel model)
{
    // Asked first: a system-audio engine loaded for an earlier English meeting is English-only all the same.
    if (model == MeetingModel::multilingual)
        return {&SpeechEngines::meetingEngine(), Preset::large()};
    const SpeechEngines::Flags& flags = SpeechEngines::flags();
    if (SpeechEngines::isDictationModelInstalled() || flags.systemAudioLoadAttempted)
        return {&SpeechEngines::systemAudioEngine(), Preset::small()};
    if (flags.meetingModelLoaded || !flags.dictationModelLoaded)
        return {&SpeechEngines::meetingEngine(), Preset::large()};
    return {&SpeechEngines::dictationEngine(), Preset::small()};
}

WhisperStreamProcessor::WhisperStreamProcessor(Configuration configuration, Callbacks callbacks,
                                               DiagnosticsSink diagnostics, QObject* parent)
    : QObject(parent)
    , m_config(std::move(configuration))
    , m_callbacks(std::move(callbacks))
    , m_diagnostics(std::move(diagnostics))
    , m_vad(sampleRate, kVadFrameLengthSeconds, kVadFrameOverlapSeconds, m_config.energyThreshold)
{
    // Once per stream and meeting: which encoder context its chunks are recognised with, and on which model.
    diagnostic(QStringLiteral("live_encoder_context label=%1 variant=%2 context=%3")
                   .arg(m_config.speakerLabel,
                        m_config.engine ? m_config.engine->modelVariant() : QStringLiteral("none"),
                        WhisperTranscriptionEngine::encoderContextName(encoderContext)));
}

WhisperStreamProcessor::~WhisperStreamProcessor()
{
    if (m_workerTask)
        m_workerTask->cancel();
}

QVector<float> WhisperStreamProcessor::pcm16ToFloatSamples(const QByteArray& pcm)
{
    const qsizetype count = pcm.size() / 2;
    QVector<float> samples(count);
    const auto* bytes = reinterpret_cast<const uchar*>(pcm.constData());
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = float(qFromLittleEndian<qint16>(bytes + 2 * i)) * (1.0f / 32768.0f);
    return samples;
}

void WhisperStreamProcessor::diagnostic(const QString& line) const
{
    if (m_diagnostics)
        m_diagnostics(line);
    else
        DiagnosticsLogger::shared().logLifecycle(line);
}

void WhisperStreamProcessor::feed(const QByteArray& pcm)
{
    if (m_cancelled)
        return;
    const QVector<float> samples = pcm16ToFloatSamples(pcm);
    m_frameQueue += samples;
    m_fedSamples += samples.size();
    processFrames();
}

void WhisperStreamProcessor::processFrames()
{
    qsizetype offset = 0;
    const qint64 queueStart = m_fedSamples - m_frameQueue.size();
    while (m_frameQueue.size() - offset >= frameSamples) {
        const float* frame = m_frameQueue.constData() + offset;
        const qint64 framePosition = queueStart + offset;
        offset += frameSamples;
        double sum = 0.0;
        for (int i = 0; i < frameSamples; ++i)
            sum += double(frame[i]) * frame[i];
        const float rms = float(std::sqrt(sum / frameSamples));

        if (rms >= m_config.energyThreshold) {
            if (m_speechBuffer.isEmpty()) {
                m_bufferStart = framePosition;
                m_bufferFreshStart = framePosition;
            }
            appendSamples(m_speechBuffer, frame, frameSamples);
            m_silenceFrames = 0;
            m_speechSinceEmit = true;
            m_speechEnd = m_speechBuffer.size();
        } else if (!m_speechBuffer.isEmpty()) {
            appendSamples(m_speechBuffer, frame, frameSamples);
            m_silenceFrames += 1;
            if (m_silenceFrames >= silenceFramesThreshold) {
                if (!m_speechSinceEmit) {
                    // Only the overlap of an emitted chunk and pause behind it: nothing new to recognise.
                    m_speechBuffer.clear();
                    m_silenceFrames = 0;
                    m_speechEnd = 0;
                } else if (m_speechBuffer.size() >= m_config.minChunkSamples) {
                    emitChunk(false, std::nullopt, "silence_triggered");
                }
            }
        }

        if (m_speechBuffer.size() >= maxChunkSamples)
            emitChunk(true, std::nullopt, "max_length");
        else if (m_config.forcedEmitSamples && m_speechBuffer.size() >= *m_config.forcedEmitSamples)
            emitChunk(true, m_config.minChunkSamples, "forced_emit_threshold");
    }
    if (offset > 0)
        m_frameQueue.remove(0, offset);
}

qsizetype WhisperStreamProcessor::vadCutLength(const QVector<float>& samples, qsizetype limit) const
{
    const qsizetype window = std::min(limit, samples.size());
    const qsizetype half = window / 2;
    const QList<bool> flags = m_vad.voiceFlags(samples.constData() + half, window - half);
    const auto silence = EnergyVoiceActivityDetector::longestSilence(flags);
    if (!silence)
        return window;
    const int middle = silence->first + (silence->second - silence->first) / 2;
    return half + m_vad.sampleIndex(middle);
}

void WhisperStreamProcessor::emitChunk(bool useVadSplit, std::optional<int> minSamples, const char* reason)
{
    const qsizetype required = minSamples.value_or(defaultMinimumChunkSamples);
    const qsizetype n = m_speechBuffer.size();
    qsizetype cut = n;
    // A buffer that has reached 8 s is cut at its longest pause, also when it holds exactly 8 s (as the first
    // chunk of a stream does), so that the cut does not fall into a word.
    if (useVadSplit && n >= maxChunkSamples)
        cut = vadCutLength(m_speechBuffer, maxChunkSamples);
    else if (cut < required && !useVadSplit)
        return;  // the buffer keeps growing

    if (cut < required) {
        diagnostic(QStringLiteral("vad_forced_split_below_minimum label=%1 reason=%2 cutLength=%3 required=%4")
                       .arg(m_config.speakerLabel, QLatin1String(reason))
                       .arg(cut)
                       .arg(required));
        m_speechBuffer.clear();
        m_silenceFrames = 0;
        m_speechSinceEmit = false;
        m_speechEnd = 0;
        return;
    }

    PendingChunk chunk{m_speechBuffer.first(cut), QDateTime::currentDateTime(), m_bufferFreshStart, m_bufferStart + cut};
    // The chunk's last 0.25 s stays at the head of the buffer, ahead of what lay beyond the cut.
    const qsizetype keep = chunk.samples.size() > chunkOverlapSamples ? chunkOverlapSamples : 0;
    m_speechBuffer.remove(0, cut - keep);
    m_bufferStart += cut - keep;
    m_bufferFreshStart = chunk.streamEnd;
    m_silenceFrames = 0;
    // What lay beyond a pause cut has not been sent yet when it holds speech; the overlap alone, or the overlap and
    // the rest of the pause, is never new speech.
    m_speechSinceEmit = m_speechEnd > cut;
    m_speechEnd = std::max<qsizetype>(0, m_speechEnd - (cut - keep));
    diagnostic(QStringLiteral("chunk_emit label=%1 reason=%2 samples=%3 durationSeconds=%4")
                   .arg(m_config.speakerLabel, QLatin1String(reason))
                   .arg(chunk.samples.size())
                   .arg(double(chunk.samples.size()) / sampleRate, 0, 'f', 2));
    enqueueChunk(std::move(chunk));
}

void WhisperStreamProcessor::enqueueChunk(PendingChunk chunk)
{
    if (m_cancelled)
        return;
    const qint64 size = chunk.samples.size();
    const auto noteDropped = [this](qint64 start) {
        m_firstDroppedStart = std::min(m_firstDroppedStart.value_or(start), start);
    };
    // Drop the oldest waiting chunks until the new one fits both limits, so the queue never holds more than
    // 8 chunks or 45 s of audio.
    while (m_pendingChunks.size() >= maxPendingChunks || sizeOf(m_pendingChunks) + size > maxPendingSamples) {
        if (m_pendingChunks.isEmpty()) {
            m_droppedSampleCount += size;
            noteDropped(chunk.streamStart);
            diagnostic(QStringLiteral("live_chunk_dropped label=%1 reason=backlog_cap_immediate samples=%2 droppedTotal=%3")
                           .arg(m_config.speakerLabel)
                           .arg(size)
                           .arg(m_droppedSampleCount));
            return;
        }
        const PendingChunk oldest = m_pendingChunks.takeFirst();
        m_droppedSampleCount += oldest.samples.size();
        noteDropped(oldest.streamStart);
        diagnostic(QStringLiteral("live_chunk_dropped label=%1 reason=backlog_cap pending=%2 samples=%3 droppedTotal=%4")
                       .arg(m_config.speakerLabel)
                       .arg(m_pendingChunks.size())
                       .arg(oldest.samples.size())
                       .arg(m_droppedSampleCount));
    }
    m_submittedSampleCount += size;
    m_pendingChunks.append(std::move(chunk));
    startWorker();
}

void WhisperStreamProcessor::startWorker()
{
    if (m_workerTask || m_cancelled)
        return;
    QPointer<WhisperStreamProcessor> self(this);
    SharedTask<> task([self](CancellationToken token) -> QCoro::Task<> { co_await runWorker(self, token); });
    // A worker that finished without waiting has already cleared its slot; keep only one that still runs.
    if (!task.isFinished())
        m_workerTask = task;
}

QCoro::Task<> WhisperStreamProcessor::runWorker(QPointer<WhisperStreamProcessor> self, CancellationToken token)
{
    while (self && !token.isCancelled() && !self->m_cancelled && !self->m_pendingChunks.isEmpty()) {
        PendingChunk chunk = self->m_pendingChunks.takeFirst();
        const qint64 size = chunk.samples.size();
        self->m_inFlight += 1;
        self->m_inFlightSamples += size;
        self->m_inFlightStart = chunk.streamStart;
        co_await transcribeChunk(self, token, std::move(chunk));
        if (!self || token.isCancelled())
            co_return;
        self->m_completedSampleCount += size;
        self->m_inFlightStart.reset();
        self->m_inFlight = std::max(0, self->m_inFlight - 1);
        self->m_inFlightSamples = std::max<qint64>(0, self->m_inFlightSamples - size);
        if (self->m_inFlight == 0)
            self->m_idle.fire();
    }
    if (!self || token.isCancelled())
        co_return;
    self->m_workerTask.reset();
    if (!self->m_cancelled && !self->m_pendingChunks.isEmpty())
        self->startWorker();
}

QCoro::Task<> WhisperStreamProcessor::transcribeChunk(QPointer<WhisperStreamProcessor> self, CancellationToken token,
                                                      PendingChunk chunk)
{
    QVector<float> samples = std::move(chunk.samples);
    const auto stopped = [&] { return !self || token.isCancelled() || self->m_cancelled; };
    if (stopped())
        co_return;
    // Copies, so that a callback that drops the processor cannot pull them from under the running call.
    const Callbacks callbacks = self->m_callbacks;
    const QString label = self->m_config.speakerLabel;
    WhisperTranscriptionEngine* engine = self->m_config.engine;
    const std::optional<MeetingLanguage> language = self->m_config.language;
    if (callbacks.onTranscriptionStarted)
        co_await callbacks.onTranscriptionStarted();
    if (stopped())
        co_return;

    // Cancelling the processor (the drain after Stop, or its end) stops the chunk in flight as well, so that the
    // recogniser is free at once for whatever is asked of it next.
    const CancellationStop stop(token);
    WhisperTranscriptionEngine::Recognition recognition;
    std::exception_ptr failure;
    try {
        recognition = co_await engine->recognise(samples, suppressBlank, std::nullopt, encoderContext, stop.token(),
                                                 language);
    } catch (...) {
        failure = std::current_exception();
    }
    if (stopped())
        co_return;

    if (failure) {
        const QString message = describeError(failure);
        qCCritical(lcStreamProcessor, "Transcription chunk failed (%s): %s", qUtf8Printable(label), qUtf8Printable(message));
        if (callbacks.onError)
            co_await callbacks.onError(message);
    } else if (!recognition.text.isEmpty() && callbacks.onResult) {
        self->m_deliveringChunkEnd = chunk.streamEnd;
        co_await callbacks.onResult(recognition.text, std::move(samples), chunk.date, recognition.language);
    }
    if (callbacks.onTranscriptionFinished)
        co_await callbacks.onTranscriptionFinished();
}

void WhisperStreamProcessor::flushForFinish()
{
    // Only speech that no chunk carried yet is flushed: the overlap left by the last emit was recognised with it.
    if (!m_speechSinceEmit)
        return;
    const qsizetype n = m_speechBuffer.size();
    if (n >= m_config.minFlushSamples)
        emitChunk(true, m_config.minFlushSamples, "finish_flush");
    else if (n >= frameSamples)
        emitChunk(true, int(n), "finish_flush_remainder");
}

QCoro::Task<> WhisperStreamProcessor::finish()
{
    if (m_cancelled)
        co_return;
    QPointer<WhisperStreamProcessor> self(this);
    flushForFinish();
    processFrames();
    flushForFinish();
    startWorker();
    if (m_workerTask) {
        const SharedTask<> worker = *m_workerTask;
        co_await worker.result();
    }
    while (self && self->m_inFlight >= 1 && !self->m_cancelled)
        co_await qCoro(&self->m_idle, &Wakeup::fired);
}

void WhisperStreamProcessor::cancel()
{
    // Whatever was still outstanding is dropped: the position stays where recognition really got to.
    if (!m_cancelled)
        m_firstDroppedStart = transcribedPosition();
    m_cancelled = true;
    if (m_workerTask) {
        m_workerTask->cancel();
        m_workerTask.reset();
    }
    m_pendingChunks.clear();
    m_frameQueue.clear();
    m_speechBuffer.clear();
    m_silenceFrames = 0;
    m_speechSinceEmit = false;
    m_speechEnd = 0;
    m_inFlight = 0;
    m_inFlightSamples = 0;
    m_submittedSampleCount = 0;
    m_completedSampleCount = 0;
    m_droppedSampleCount = 0;
    m_idle.fire();
}

qint64 WhisperStreamProcessor::transcribedPosition() const
{
    qint64 position = m_fedSamples - m_frameQueue.size();
    if (!m_speechBuffer.isEmpty() && m_speechSinceEmit)
        position = std::min(position, m_bufferFreshStart);
    if (!m_pendingChunks.isEmpty())
        position = std::min(position, m_pendingChunks.constFirst().streamStart);
    for (const std::optional<qint64>& start : {m_inFlightStart, m_firstDroppedStart})
        if (start)
            position = std::min(position, *start);
    return position;
}

qint64 WhisperStreamProcessor::backlogSamples() const
{
    // What waits in the engine is counted once: the chunk the worker holds, not again through the counters that
    // already include the pending chunks.
    return m_frameQueue.size() + m_speechBuffer.size() + sizeOf(m_pendingChunks) + (m_inFlight >= 1 ? m_inFlightSamples : 0);
}

}  // namespace vesk
