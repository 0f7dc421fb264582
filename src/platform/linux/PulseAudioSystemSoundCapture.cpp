#include "platform/linux/PulseAudioSystemSoundCapture.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstring>

namespace vesk {

Q_LOGGING_CATEGORY(lcSystemSound, "SystemSound", QtInfoMsg)

namespace {

// A playback stream is ours when it carries our tag.
bool isOwnSound(const pa_sink_input_info& info)
{
    const char* tag = info.proplist ? pa_proplist_gets(info.proplist, ownSoundProperty) : nullptr;
    return tag && std::strcmp(tag, "1") == 0;
}

size_t samplesIn(std::chrono::milliseconds span, const AudioStreamFormat& format)
{
    return size_t(format.sampleRate * double(span.count()) / 1000.0) * size_t(format.channels);
}

}  // namespace

PulseAudioSystemSoundCapture::PulseAudioSystemSoundCapture(PulseAudioConnection& connection, quint32 sinkIndex,
                                                           QByteArray monitorSource, AudioStreamFormat bufferFormat,
                                                           int slicesPerFragment)
    : m_connection(connection),
      m_sinkIndex(sinkIndex),
      m_monitorSource(monitorSource),
      m_bufferFormat(bufferFormat),
      m_clock(connection, std::move(monitorSource), bufferFormat, "System audio", slicesPerFragment)
{
}

PulseAudioSystemSoundCapture::~PulseAudioSystemSoundCapture()
{
    stop();
}

void PulseAudioSystemSoundCapture::installTap(BufferHandler handler, int framesPerBuffer)
{
    {
        PulseAudioConnection::Lock lock(m_connection);
        m_handler = std::move(handler);
    }
    m_clock.installTap(
        [this](AudioInputBuffer buffer) {
            // On the main loop's thread with the lock held.
            if (!m_handler)
                return;
            mixInto(buffer.bytes);
            m_handler(std::move(buffer));
        },
        framesPerBuffer);
}

void PulseAudioSystemSoundCapture::removeTap()
{
    m_clock.removeTap();
    PulseAudioConnection::Lock lock(m_connection);
    m_handler = nullptr;
}

void PulseAudioSystemSoundCapture::start()
{
    m_clock.start();
    PulseAudioConnection::Lock lock(m_connection);
    int status = PA_OK;
    pa_context* context = m_connection.readyContext(status);
    if (!context)
        throw AudioStreamError(QStringLiteral("Could not connect to the audio server"), status);
    if (m_subscribed == context)
        return;
    dropAll();
    m_subscribed = pa_context_ref(context);
    pa_context_set_subscribe_callback(context, &PulseAudioSystemSoundCapture::onEvent, this);
    if (pa_operation* subscribing = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
        pa_operation_unref(subscribing);
    ask(pa_context_get_sink_input_info_list(context, &PulseAudioSystemSoundCapture::onSinkInput, this));
}

void PulseAudioSystemSoundCapture::stop()
{
    m_clock.stop();
    PulseAudioConnection::Lock lock(m_connection);
    for (pa_operation* query : std::as_const(m_queries)) {
        pa_operation_cancel(query);
        pa_operation_unref(query);
    }
    m_queries.clear();
    if (m_subscribed) {
        pa_context_set_subscribe_callback(m_subscribed, nullptr, nullptr);
        if (pa_context_get_state(m_subscribed) == PA_CONTEXT_READY) {
            if (pa_operation* unsubscribing = pa_context_subscribe(m_subscribed, PA_SUBSCRIPTION_MASK_NULL, nullptr, nullptr))
                pa_operation_unref(unsubscribing);
        }
        pa_context_unref(m_subscribed);
        m_subscribed = nullptr;
    }
    dropAll();
}

void PulseAudioSystemSoundCapture::mixInto(QByteArray& buffer)
{
    auto* mix = reinterpret_cast<float*>(buffer.data());
    const size_t wanted = size_t(buffer.size()) / sizeof(float);
    // The monitor's own samples are not used: they hold our sounds too.
    std::fill(mix, mix + wanted, 0.0f);
    const size_t cushionSamples = samplesIn(cushion, m_bufferFormat);
    for (const std::shared_ptr<Input>& input : std::as_const(m_inputs)) {
        if (!input->primed && input->pending.size() < cushionSamples)
            continue;
        input->primed = true;
        const size_t taken = std::min(wanted, input->pending.size());
        for (size_t i = 0; i < taken; ++i)
            mix[i] += input->pending[i];
        input->pending.erase(input->pending.begin(), input->pending.begin() + std::ptrdiff_t(taken));
    }
    for (size_t i = 0; i < wanted; ++i)
        mix[i] = std::clamp(mix[i], -1.0f, 1.0f);
}

void PulseAudioSystemSoundCapture::follow(const pa_sink_input_info& info)
{
    if (info.sink != m_sinkIndex || isOwnSound(info)) {
        drop(info.index);
        return;
    }
    if (m_inputs.contains(info.index) || !m_subscribed)
        return;
    const pa_sample_spec sampleFormat = pulseSampleSpec(m_bufferFormat);
    pa_stream* stream = pa_stream_new(m_subscribed, "System audio of one stream", &sampleFormat, nullptr);
    if (!stream)
        return;
    auto input = std::make_shared<Input>();
    input->stream = stream;
    input->mostSamples = samplesIn(mostPending, m_bufferFormat);
    if (pa_stream_set_monitor_stream(stream, info.index) < 0) {
        pa_stream_unref(stream);
        return;
    }
    pa_stream_set_read_callback(stream, &PulseAudioSystemSoundCapture::onRead, input.get());
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(-1);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    // Small pieces keep what waits for the mix even; the cushion absorbs the rest.
    attributes.fragsize = static_cast<uint32_t>(samplesIn(inputPiece, m_bufferFormat) * sizeof(float));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream, m_monitorSource.constData(), &attributes, flags) < 0) {
        qCWarning(lcSystemSound) << "Could not record playback stream" << info.index;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        return;
    }
    m_inputs.insert(info.index, input);
}

void PulseAudioSystemSoundCapture::drop(quint32 sinkInput)
{
    const std::shared_ptr<Input> input = m_inputs.take(sinkInput);
    if (!input)
        return;
    pa_stream_set_read_callback(input->stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(input->stream)))
        pa_stream_disconnect(input->stream);
    pa_stream_unref(input->stream);
}

void PulseAudioSystemSoundCapture::dropAll()
{
    const QList<quint32> indexes = m_inputs.keys();
    for (quint32 index : indexes)
        drop(index);
}

void PulseAudioSystemSoundCapture::ask(pa_operation* operation)
{
    // Answered queries are let go here, so the list stays as short as the queries in flight.
    m_queries.removeIf([](pa_operation* query) {
        if (pa_operation_get_state(query) == PA_OPERATION_RUNNING)
            return false;
        pa_operation_unref(query);
        return true;
    });
    if (operation)
        m_queries.append(operation);
}

void PulseAudioSystemSoundCapture::onEvent(pa_context* context, pa_subscription_event_type_t type, quint32 index,
                                           void* userdata)
{
    auto* self = static_cast<PulseAudioSystemSoundCapture*>(userdata);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
        return;
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
        self->drop(index);
        return;
    }
    // A new stream, or one that moved to another sink: its details decide.
    self->ask(pa_context_get_sink_input_info(context, index, &PulseAudioSystemSoundCapture::onSinkInput, self));
}

void PulseAudioSystemSoundCapture::onSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
{
    auto* self = static_cast<PulseAudioSystemSoundCapture*>(userdata);
    if (eol == 0 && info && self->m_subscribed)
        self->follow(*info);
}

void PulseAudioSystemSoundCapture::onRead(pa_stream* stream, size_t, void* userdata)
{
    auto* input = static_cast<Input*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t length = 0;
        if (pa_stream_peek(stream, &data, &length) < 0 || length == 0)
            break;
        if (data) {
            const auto* samples = static_cast<const float*>(data);
            input->pending.insert(input->pending.end(), samples, samples + length / sizeof(float));
            if (input->pending.size() > input->mostSamples)
                input->pending.erase(input->pending.begin(),
                                     input->pending.end() - std::ptrdiff_t(input->mostSamples));
        }
        pa_stream_drop(stream);
    }
}

}  // namespace vesk
