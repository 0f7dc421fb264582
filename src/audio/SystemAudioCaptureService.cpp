#include "audio/SystemAudioCaptureService.h"

#include "core/QueueOutcome.h"
#include "audio/SystemAudioCaptureError.h"
#include "core/AppIdentity.h"
#include "core/Clock.h"
#include "core/DiagnosticsLogger.h"

#include <QCoroFuture>
#include <chrono>

namespace vesk {

namespace {

using Kind = SystemAudioCaptureError::Kind;

const char* orPlaceholder(const QString& text, const char* placeholder, QByteArray& storage)
{
    storage = text.isEmpty() ? QByteArray(placeholder) : text.toUtf8();
    return storage.constData();
}

QString commonFormatName(const AudioStreamFormat& format)
{
    switch (format.encoding) {
    case AudioSampleEncoding::int16:
        return QStringLiteral("pcmFormatInt16");
    case AudioSampleEncoding::float32:
        return QStringLiteral("pcmFormatFloat32");
    case AudioSampleEncoding::other:
        break;
    }
    return QStringLiteral("otherFormat");
}

}  // namespace

SystemAudioCaptureService::SystemAudioCaptureService(AudioSystem& audioSystem, LifecycleNote lifecycleNote,
                                                     QObject* parent)
    : QObject(parent),
      m_audioSystem(audioSystem),
      m_lifecycleNote(lifecycleNote ? std::move(lifecycleNote) : LifecycleNote([](const QString& note) {
          DiagnosticsLogger::shared().logLifecycle(note);
      })),
      m_ioQueue(QLatin1String(AppIdentity::bundleIdentifier) + QLatin1String(".systemaudio"))
{
}

SystemAudioCaptureService::~SystemAudioCaptureService()
{
    m_ioQueue.run([this] { stopOnQueue(); });
    m_ioQueue.waitForIdle();
}

QCoro::Task<> SystemAudioCaptureService::start()
{
    QFuture<QueueOutcome<void>> job = submitCaught(m_ioQueue, [this] { startOnQueue(); });
    co_await awaitOutcome(job);
}

QCoro::Task<> SystemAudioCaptureService::stop()
{
    QFuture<void> job = m_ioQueue.run([this] { stopOnQueue(); });
    co_await job;
}

double SystemAudioCaptureService::nowSeconds() const
{
    // Read directly: this runs on the IO queue, away from the thread a test's substitute clock belongs to.
    static const BootTimeClock clock;
    return std::chrono::duration<double>(clock.now()).count();
}

void SystemAudioCaptureService::startOnQueue()
{
    qCInfo(lcSystemAudioDiagnostics, "=== System audio session starting ===");
    m_diagnostics.begin(nowSeconds());

    if (!m_audioSystem.systemAudioCapturePermitted()) {
        qCCritical(lcSystemAudioDiagnostics, "Screen & System Audio Recording not granted \u2014 skipping system audio tap");
        throw SystemAudioCaptureError(Kind::screenCapturePermissionRequired);
    }
    logDevices();

    const AudioQuery<quint32> output = m_audioSystem.defaultOutputDevice();
    if (!output.value)
        throw SystemAudioCaptureError(Kind::defaultOutputUnavailable, output.status);
    const quint32 deviceId = *output.value;
    const AudioQuery<QString> uid = m_audioSystem.deviceUID(deviceId);
    if (!uid.value)
        throw SystemAudioCaptureError(Kind::deviceUIDUnavailable, uid.status);
    QByteArray nameText;
    qCInfo(lcSystemAudioDiagnostics, "Default output device: id=%u name=%s uid=%s", deviceId,
           orPlaceholder(m_audioSystem.deviceName(deviceId).value_or(QString()), "<unknown>", nameText),
           qUtf8Printable(*uid.value));

    // The tap: a stream on the output device's monitor, converted by the server to the program's PCM.
    AudioQuery<std::unique_ptr<AudioCaptureStream>> tap =
        m_audioSystem.createOutputCaptureStream(deviceId, PcmConverter::targetFormat());
    logStatus("CreateOutputCaptureStream", tap.status);
    if (tap.status != 0 || !tap.value)
        throw SystemAudioCaptureError(Kind::tapCreationFailed, tap.status);
    m_stream = std::move(*tap.value);

    const AudioQuery<AudioStreamFormat> tapFormat = m_audioSystem.outputCaptureFormat(deviceId);
    if (tapFormat.status != 0 || !tapFormat.value || !(tapFormat.value->sampleRate > 0.0))
        throw SystemAudioCaptureError(Kind::tapFormatUnavailable);
    const AudioStreamFormat& native = *tapFormat.value;
    const int bits = native.bytesPerSample() * 8;
    const unsigned flags = (native.encoding == AudioSampleEncoding::float32 ? 0x1u : 0u) |
                           (native.encoding == AudioSampleEncoding::int16 ? 0x4u : 0u) | 0x8u |
                           (native.interleaved ? 0u : 0x20u);
    qCInfo(lcSystemAudioDiagnostics,
           "Tap format (kAudioTapPropertyFormat): sampleRate=%fHz channels=%u bitsPerChannel=%u bytesPerFrame=%u "
           "formatID=%u formatFlags=0x%s",
           native.sampleRate, static_cast<unsigned>(native.channels), static_cast<unsigned>(bits),
           static_cast<unsigned>(native.bytesPerFrame()), static_cast<unsigned>(native.rawFormat),
           qUtf8Printable(QString::number(flags, 16)));

    const AudioStreamFormat source = m_stream->bufferFormat();
    if (!source.isUsable())
        throw SystemAudioCaptureError(Kind::tapFormatUnavailable);
    m_sourceFormat = source;
    qCInfo(lcSystemAudioDiagnostics, "AVAudioFormat: commonFormat=%s interleaved=%s channelCount=%u",
           qUtf8Printable(commonFormatName(source)), source.interleaved ? "true" : "false",
           static_cast<unsigned>(source.channels));

    m_converter = PcmConverter::create(source);
    if (!m_converter)
        throw SystemAudioCaptureError(Kind::converterCreationFailed);

    m_pending.clear();
    // The stream calls back on the audio system's thread; the buffer is queued here, behind any stop.
    m_stream->installTap(
        [this](AudioInputBuffer buffer) { m_ioQueue.run([this, buffer = std::move(buffer)] { handleIO(buffer); }); },
        tapBufferFrames);
    try {
        m_stream->start();
        logStatus("StartOutputCaptureStream", 0);
    } catch (const AudioStreamError& error) {
        logStatus("StartOutputCaptureStream", error.status());
        throw SystemAudioCaptureError(Kind::deviceStartFailed, error.status());
    }
    qCInfo(lcSystemAudioDiagnostics, "=== System audio session started; awaiting IOProc callbacks ===");
}

void SystemAudioCaptureService::stopOnQueue()
{
    if (m_stream) {
        m_stream->removeTap();
        m_stream->stop();
        m_stream.reset();
    }
    // Buffers already queued behind this job find no converter and are dropped.
    m_pending.clear();
    m_converter.reset();
    m_sourceFormat.reset();
    m_onAudioLevel.clear();
}

void SystemAudioCaptureService::handleIO(const AudioInputBuffer& buffer)
{
    if (!m_sourceFormat || !m_converter || !buffer.format.sameLayoutAs(*m_sourceFormat))
        return;
    const SystemAudioDiagnostics::Observation observation = m_diagnostics.observe(buffer, nowSeconds());
    m_onAudioLevel.invoke(observation.peak);
    if (observation.window) {
        qCDebug(lcSystemAudioDiagnostics, "%s", qUtf8Printable(observation.window->healthLine));
        if (observation.window->lifecycleNote)
            m_lifecycleNote(*observation.window->lifecycleNote);
    }
    if (buffer.frameCount() == 0)
        return;
    const std::optional<QByteArray> pcm = m_converter->convert(buffer);
    if (!pcm || pcm->isEmpty())
        return;
    m_pending.append(*pcm);
    m_pending.emitChunks([this](QByteArray chunk) { m_onPCMChunk.invoke(std::move(chunk)); });
}

void SystemAudioCaptureService::logDevices()
{
    const AudioQuery<QList<AudioDeviceInfo>> devices = m_audioSystem.outputDevices();
    const QList<AudioDeviceInfo> list = devices.value.value_or(QList<AudioDeviceInfo>());
    qCInfo(lcSystemAudioDiagnostics, "HAL output-capable devices (%ld total):", static_cast<long>(list.size()));
    QByteArray name;
    QByteArray uid;
    for (const AudioDeviceInfo& device : list)
        qCInfo(lcSystemAudioDiagnostics, "  id=%u name=%s uid=%s", device.id,
               orPlaceholder(device.name, "<unknown>", name), orPlaceholder(device.uid, "<no-uid>", uid));
}

void SystemAudioCaptureService::logStatus(const char* call, int status) const
{
    const QByteArray text = m_audioSystem.statusText(status).toUtf8();
    if (status == 0)
        qCInfo(lcSystemAudioDiagnostics, "%s: pa_error=0 %s", call, text.constData());
    else
        qCCritical(lcSystemAudioDiagnostics, "%s: pa_error=%d %s", call, status, text.constData());
}

}  // namespace vesk
