#include "platform/linux/PulseAudioCaptureStream.h"

#include "core/Clock.h"

namespace vesk {

namespace {

qint64 bootTimeMs()
{
    // The suspend-aware clock, read directly: this runs on the server's thread, where a test's substitute clock
    // must not be touched.
    static const BootTimeClock clock;
    return clock.now().count();
}

}  // namespace

PulseAudioCaptureStream::PulseAudioCaptureStream(PulseAudioConnection& connection, std::optional<QByteArray> sourceName,
                                                 AudioStreamFormat bufferFormat, QByteArray streamName,
                                                 int slicesPerFragment)
    : m_connection(connection),
      m_sourceName(std::move(sourceName)),
      m_bufferFormat(bufferFormat),
      m_streamName(std::move(streamName)),
      m_slicesPerFragment(std::max(1, slicesPerFragment))
{
}

PulseAudioCaptureStream::~PulseAudioCaptureStream()
{
    PulseAudioConnection::Lock lock(m_connection);
    m_handler = nullptr;
    releaseStream();
}

AudioStreamFormat PulseAudioCaptureStream::sourceFormat()
{
    QByteArray source = m_sourceName.value_or(QByteArray());
    if (source.isEmpty()) {
        PulseAudioConnection::ServerDefaults defaults;
        if (m_connection.serverDefaults(defaults) != PA_OK || defaults.defaultSource.isEmpty())
            return {};
        source = defaults.defaultSource;
    }
    std::optional<PulseAudioDevice> device;
    if (m_connection.sourceByName(source, device) != PA_OK || !device)
        return {};
    return audioStreamFormat(device->sampleFormat);
}

void PulseAudioCaptureStream::installTap(BufferHandler handler, int framesPerBuffer)
{
    PulseAudioConnection::Lock lock(m_connection);
    m_handler = std::move(handler);
    m_framesPerBuffer = framesPerBuffer;
    m_slicer.setSliceBytes(framesPerBuffer > 0 ? qsizetype(framesPerBuffer) * m_bufferFormat.bytesPerFrame() : 0);
}

void PulseAudioCaptureStream::removeTap()
{
    PulseAudioConnection::Lock lock(m_connection);
    m_handler = nullptr;
}

void PulseAudioCaptureStream::start()
{
    PulseAudioConnection::Lock lock(m_connection);
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY)
        return;
    releaseStream();
    m_slicer.clear();

    int status = PA_OK;
    pa_context* context = m_connection.readyContext(status);
    if (!context)
        throw AudioStreamError(QStringLiteral("Could not connect to the audio server"), status);

    const pa_sample_spec sampleFormat = pulseSampleSpec(m_bufferFormat);
    m_stream = pa_stream_new(context, m_streamName.constData(), &sampleFormat, nullptr);
    if (!m_stream)
        throw AudioStreamError(QStringLiteral("Could not create the audio capture stream"), pa_context_errno(context));
    pa_stream_set_state_callback(m_stream, &PulseAudioCaptureStream::onState, this);
    pa_stream_set_read_callback(m_stream, &PulseAudioCaptureStream::onRead, this);

    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(-1);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = m_framesPerBuffer > 0
        ? static_cast<uint32_t>(m_framesPerBuffer * m_slicesPerFragment * m_bufferFormat.bytesPerFrame())
        : static_cast<uint32_t>(-1);
    // Without "adjust latency" the server ignores the fragment size and hands over audio in large, late pieces.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | (m_sourceName ? PA_STREAM_DONT_MOVE : 0));
    const char* device = m_sourceName ? m_sourceName->constData() : nullptr;
    if (pa_stream_connect_record(m_stream, device, &attributes, flags) < 0) {
        status = pa_context_errno(context);
        releaseStream();
        throw AudioStreamError(QStringLiteral("Could not start audio capture"), status);
    }
    pa_stream* stream = m_stream;
    const bool settled = m_connection.waitFor([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY) {
        status = settled ? pa_context_errno(context) : PA_ERR_TIMEOUT;
        releaseStream();
        throw AudioStreamError(QStringLiteral("Could not start audio capture"), status == PA_OK ? PA_ERR_UNKNOWN : status);
    }
    markActivity();
}

void PulseAudioCaptureStream::stop()
{
    PulseAudioConnection::Lock lock(m_connection);
    releaseStream();
}

bool PulseAudioCaptureStream::isRunning()
{
    PulseAudioConnection::Lock lock(m_connection);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return false;
    if (pa_stream_is_suspended(m_stream) == 1)
        return false;
    return bootTimeMs() - m_lastActivityMs.load() < stallLimit.count();
}

bool PulseAudioCaptureStream::setVoiceProcessingEnabled(bool enabled)
{
    // The server offers echo cancellation only as a separately configured virtual source; a stream cannot switch
    // it on for itself.
    return !enabled;
}

void PulseAudioCaptureStream::releaseStream()
{
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseAudioCaptureStream::markActivity()
{
    m_lastActivityMs.store(bootTimeMs());
}

void PulseAudioCaptureStream::onState(pa_stream*, void* userdata)
{
    static_cast<PulseAudioCaptureStream*>(userdata)->m_connection.signal();
}

void PulseAudioCaptureStream::onRead(pa_stream* stream, size_t, void* userdata)
{
    auto* self = static_cast<PulseAudioCaptureStream*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t length = 0;
        if (pa_stream_peek(stream, &data, &length) < 0 || length == 0)
            break;
        // A hole (no data but a length) is audio the server lost; it is skipped, as a platform would skip it, and
        // the unfinished slice before it is dropped so that no slice joins audio from both sides of the gap.
        if (!data)
            self->m_slicer.clear();
        else if (self->m_handler)
            self->m_slicer.append(static_cast<const char*>(data), static_cast<qsizetype>(length), [self](QByteArray slice) {
                self->m_handler(AudioInputBuffer{self->m_bufferFormat, std::move(slice)});
            });
        pa_stream_drop(stream);
        self->markActivity();
    }
}

}  // namespace vesk
