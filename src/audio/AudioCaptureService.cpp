#include "audio/AudioCaptureService.h"

#include "audio/AudioCaptureError.h"
#include "audio/AudioLevels.h"
#include "core/AppIdentity.h"
#include "core/Async.h"
#include "core/QueueOutcome.h"

#include <QPointer>

namespace vesk {

namespace {

QString queueName(const char* suffix)
{
    return QLatin1String(AppIdentity::bundleIdentifier) + QLatin1String(suffix);
}

}  // namespace

AudioCaptureService::AudioCaptureService(AudioSystem& audioSystem, QObject* parent)
    : QObject(parent),
      m_audioSystem(audioSystem),
      m_engine(audioSystem.createInputStream(PcmConverter::targetFormat())),
      m_processingQueue(queueName(".audio")),
      m_engineQueue(queueName(".audio.engine"))
{
}

AudioCaptureService::~AudioCaptureService()
{
    m_healthTimerStop.cancel();
    // Whatever the queues still hold runs first; then the stream is released so that no buffer can arrive for a
    // service that is gone.
    m_engineQueue.run([this] {
        cancelHealthTimer();
        removeTapIfInstalled();
        m_engine->stop();
        m_engine.reset();
    });
    m_engineQueue.waitForIdle();
    m_processingQueue.waitForIdle();
}

template <typename F>
auto AudioCaptureService::onProcessingQueue(F&& job)
{
    // A blocking hop, so it is allowed only inside engine-queue jobs, on that queue's worker thread and never on the
    // GUI thread: the engine queue may wait on the processing queue, which never waits on the engine queue.
    if (!m_engineQueue.runsHere())
        qFatal("AudioCaptureService: processing-queue hop outside the engine queue");
    auto future = m_processingQueue.run(std::forward<F>(job));
    if constexpr (std::is_void_v<std::invoke_result_t<std::decay_t<F>>>)
        future.waitForFinished();
    else
        return future.result();
}

// ---- control, awaited on the GUI thread ----

QCoro::Task<> AudioCaptureService::awaitStart(QFuture<QueueOutcome<void>> job)
{
    try {
        co_await withTimeout(job, startTimeout);
    } catch (const TimeoutError&) {
        m_engineQueue.run([this] { forcedStop(); });
        throw AudioCaptureError(AudioCaptureError::Kind::startTimedOut);
    }
}

QCoro::Task<> AudioCaptureService::start(bool voiceProcessing)
{
    QFuture<QueueOutcome<void>> job =
        submitCaught(m_engineQueue, [this, voiceProcessing] { engineStart(voiceProcessing); });
    co_await awaitStart(job);
}

QCoro::Task<> AudioCaptureService::startAccumulating(ChunkCallback watcher)
{
    QFuture<QueueOutcome<void>> job = submitCaught(m_engineQueue, [this, watcher = std::move(watcher)] {
        onProcessingQueue([this] {
            m_isAccumulating = true;
            m_accumulated.clear();
            m_pending.clear();
        });
        // In place before the stream starts, so that the watcher sees the take from its first buffer.
        m_onPCMChunk.set(watcher);
        engineStart(false);
    });
    co_await awaitStart(job);
}

QCoro::Task<> AudioCaptureService::stop()
{
    QFuture<QueueOutcome<void>> job = submitCaught(m_engineQueue, [this] { orderlyStop(true); });
    try {
        co_await withTimeout(job, stopTimeout);
    } catch (const TimeoutError&) {
        m_engineQueue.run([this] { forcedStop(); });
    }
}

QCoro::Task<bool> AudioCaptureService::isRunning()
{
    QFuture<QueueOutcome<bool>> job =
        submitCaught(m_engineQueue, [this] { return m_tapInstalled && m_engine->isRunning(); });
    bool running = false;
    try {
        running = co_await withTimeout(job, runningQueryTimeout);
    } catch (const TimeoutError&) {
    }
    co_return running;
}

QCoro::Task<AudioCaptureService::AccumulatedTake> AudioCaptureService::stopAccumulating()
{
    QFuture<QueueOutcome<QByteArray>> job = submitCaught(m_engineQueue, [this] {
        // The take is collected before the tap goes; buffers still on their way are discarded.
        QByteArray take = onProcessingQueue([this] { return endTake(); });
        orderlyStop(false);
        onProcessingQueue([this] {
            m_pending.clear();
            dropConverter();
        });
        m_onPCMChunk.clear();
        m_onAudioLevel.clear();
        return take;
    });
    try {
        // Every await here is a statement of its own (the await rule, core/Async.h).
        QByteArray take = co_await withTimeout(job, stopTimeout);
        co_return AccumulatedTake{std::move(take), false};
    } catch (const TimeoutError&) {
    }
    // The engine queue is stuck: salvage what the processing queue holds (the take itself stays in place for the
    // stuck job) and tear down behind it.
    QFuture<QByteArray> salvage = m_processingQueue.run([this] {
        m_accumulated.append(m_pending.takePending());
        return m_accumulated;
    });
    const QByteArray salvaged = co_await salvage;
    m_engineQueue.run([this] { forcedStop(); });
    co_return AccumulatedTake{salvaged, salvaged.isEmpty()};
}

QCoro::Task<QByteArray> AudioCaptureService::takeAccumulatedPCM()
{
    QFuture<QByteArray> job = m_processingQueue.run([this] { return endTake(); });
    QByteArray take = co_await job;
    co_return take;
}

// ---- engine queue ----

void AudioCaptureService::engineStart(bool voiceProcessing)
{
    orderlyStop(false);
    onProcessingQueue([this] {
        m_pending.clear();
        dropConverter();
    });
    m_engine = m_audioSystem.createInputStream(PcmConverter::targetFormat());
    m_voiceProcessingEnabled = voiceProcessing && m_engine->setVoiceProcessingEnabled(true);
    const AudioStreamFormat input = m_engine->sourceFormat();
    if (!(input.sampleRate > 0.0) || input.channels == 0)
        throw AudioCaptureError(AudioCaptureError::Kind::invalidInputFormat);
    installTap();
    // A start error leaves the tap installed; the next stop or start removes it.
    m_engine->start();
    armHealthTimer();
}

void AudioCaptureService::shutDownEngine(bool switchOffVoiceProcessing)
{
    cancelHealthTimer();
    removeTapIfInstalled();
    m_engine->stop();
    if (switchOffVoiceProcessing && m_voiceProcessingEnabled) {
        m_engine->setVoiceProcessingEnabled(false);
        m_voiceProcessingEnabled = false;
    }
}

void AudioCaptureService::tryStartEngine()
{
    // The health check judges the outcome by whether the stream runs afterwards, not by the error.
    try {
        m_engine->start();
    } catch (const Error&) {
    }
}

void AudioCaptureService::orderlyStop(bool clearAll)
{
    shutDownEngine(true);
    onProcessingQueue([this, clearAll] {
        m_pending.clear();
        if (clearAll) {
            m_isAccumulating = false;
            m_accumulated.clear();
        }
        dropConverter();
    });
    if (clearAll) {
        m_onPCMChunk.clear();
        m_onAudioLevel.clear();
        m_onCaptureLost.clear();
    }
}

void AudioCaptureService::forcedStop()
{
    shutDownEngine(false);
    onProcessingQueue([this] {
        m_pending.clear();
        m_accumulated.clear();
        m_isAccumulating = false;
        dropConverter();
    });
    m_onPCMChunk.clear();
    m_onAudioLevel.clear();
}

void AudioCaptureService::healthCheck()
{
    if (!m_tapInstalled || m_engine->isRunning())
        return;
    tryStartEngine();
    if (m_engine->isRunning())
        return;
    rebuild();
    if (m_engine->isRunning())
        return;

    // Lost: tear everything down, then tell the owner once. The take and the mode stay for the owner to collect.
    const LostCallback lost = m_onCaptureLost.take();
    shutDownEngine(true);
    onProcessingQueue([this] { dropConverter(); });
    m_onPCMChunk.clear();
    m_onAudioLevel.clear();
    if (lost)
        lost();
}

void AudioCaptureService::rebuild()
{
    if (!m_tapInstalled)
        return;
    removeTapIfInstalled();
    m_engine->stop();
    m_engine = m_audioSystem.createInputStream(PcmConverter::targetFormat());
    if (m_voiceProcessingEnabled)
        m_engine->setVoiceProcessingEnabled(true);
    installTap();
    tryStartEngine();
}

void AudioCaptureService::installTap()
{
    // The tap runs on the audio system's thread: it only queues the buffer. The service outlives its taps (the
    // destructor removes them before the queues go), so the plain pointer is safe.
    m_engine->installTap(
        [this](AudioInputBuffer buffer) {
            m_processingQueue.run([this, buffer = std::move(buffer)] { handleBuffer(buffer); });
        },
        tapBufferFrames);
    m_tapInstalled = true;
}

void AudioCaptureService::removeTapIfInstalled()
{
    if (!m_tapInstalled)
        return;
    m_engine->removeTap();
    m_tapInstalled = false;
}

void AudioCaptureService::armHealthTimer()
{
    const quint64 generation = ++m_timerCounter;
    m_activeHealthTimer.store(generation);
    // The timer's clock lives on the GUI thread; the check itself runs back on this queue.
    QMetaObject::invokeMethod(this, [this, generation] {
        m_healthTimerStop.cancel();
        m_healthTimerStop = CancellationToken();
        runHealthTimer(generation, m_healthTimerStop);
    }, Qt::QueuedConnection);
}

void AudioCaptureService::cancelHealthTimer()
{
    m_activeHealthTimer.store(0);
    QMetaObject::invokeMethod(this, [this] { m_healthTimerStop.cancel(); }, Qt::QueuedConnection);
}

// ---- processing queue ----

void AudioCaptureService::handleBuffer(const AudioInputBuffer& buffer)
{
    if (!m_converter || !m_converter->inputFormat().sameLayoutAs(buffer.format)) {
        m_converter = PcmConverter::create(buffer.format);
        if (!m_converter)
            return;
    }
    const std::optional<QByteArray> pcm = m_converter->convert(buffer);
    if (!pcm || pcm->isEmpty())
        return;
    m_onAudioLevel.invoke(AudioLevels::peakLevel(reinterpret_cast<const int16_t*>(pcm->constData()), pcm->size() / 2));
    m_pending.append(*pcm);
    if (m_isAccumulating) {
        QByteArray fresh = m_pending.takePending();
        m_accumulated.append(fresh);
        // A watcher of the take in progress sees each buffer as it joins the take, in order.
        m_onPCMChunk.invoke(std::move(fresh));
        return;
    }
    m_pending.emitChunks([this](QByteArray chunk) { m_onPCMChunk.invoke(std::move(chunk)); });
}

QByteArray AudioCaptureService::endTake()
{
    m_accumulated.append(m_pending.takePending());
    m_isAccumulating = false;
    return std::exchange(m_accumulated, QByteArray());
}

// ---- GUI thread ----

QCoro::Task<> AudioCaptureService::runHealthTimer(quint64 generation, CancellationToken stop)
{
    QPointer<AudioCaptureService> self(this);
    while (true) {
        // The sleep ends early when the timer is cancelled or the service goes (its wakeup fires only once, so a
        // cancellation racing the expiry resumes the ticker once). Awaited into a variable (the await rule,
        // core/Async.h).
        const bool elapsed = co_await Clock::shared().sleepFor(healthCheckInterval, stop);
        if (!elapsed || !self || m_activeHealthTimer.load() != generation)
            co_return;
        QFuture<void> check = m_engineQueue.run([this, generation] {
            if (m_activeHealthTimer.load() == generation)
                healthCheck();
        });
        co_await check;
        if (!self)
            co_return;
    }
}

}  // namespace vesk
