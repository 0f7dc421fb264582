#include "platform/linux/PulseAudioConnection.h"

#include "core/AppIdentity.h"

#include <sys/time.h>

namespace vesk {

namespace {

template <typename Reply>
Reply& replyOf(void* userdata)
{
    return *static_cast<Reply*>(userdata);
}

PulseAudioDevice deviceFrom(quint32 index, const char* name, const char* description, const pa_sample_spec& sampleFormat)
{
    PulseAudioDevice device;
    device.index = index;
    device.name = QByteArray(name ? name : "");
    device.description = QString::fromUtf8(description ? description : "");
    device.sampleFormat = sampleFormat;
    return device;
}

struct DeviceListReply {
    PulseAudioConnection* connection = nullptr;
    QList<PulseAudioDevice> devices;
    bool done = false;
    bool failed = false;
};

// One callback for sink and source lists: an entry per call, then one call that ends the list (negative: failed).
template <typename Info>
void collectDevice(pa_context*, const Info* info, int eol, void* userdata)
{
    auto& reply = replyOf<DeviceListReply>(userdata);
    if (eol != 0) {
        reply.failed = eol < 0;
        reply.done = true;
        reply.connection->signal();
        return;
    }
    PulseAudioDevice device = deviceFrom(info->index, info->name, info->description, info->sample_spec);
    if constexpr (std::is_same_v<Info, pa_sink_info>)
        device.monitorSource = QByteArray(info->monitor_source_name ? info->monitor_source_name : "");
    reply.devices.append(device);
}

}  // namespace

PulseAudioConnection& PulseAudioConnection::shared()
{
    // Deliberately never destroyed; see the class comment.
    static PulseAudioConnection* connection = new PulseAudioConnection;
    return *connection;
}

PulseAudioConnection::PulseAudioConnection() : m_mainloop(pa_threaded_mainloop_new())
{
    pa_threaded_mainloop_set_name(m_mainloop, threadName);
    pa_threaded_mainloop_start(m_mainloop);
}

PulseAudioConnection::Lock::Lock(PulseAudioConnection& connection) : m_connection(connection)
{
    pa_threaded_mainloop_lock(m_connection.m_mainloop);
}

PulseAudioConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_connection.m_mainloop);
}

void PulseAudioConnection::signal()
{
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

bool PulseAudioConnection::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    // A time event on the main loop wakes the waiter at the deadline; the threaded main loop has no timed wait.
    struct Deadline {
        PulseAudioConnection* connection;
        bool passed = false;
    } deadline{this};
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    pa_time_event* event = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto& d = replyOf<Deadline>(userdata);
            d.passed = true;
            d.connection->signal();
        },
        &deadline);
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(m_mainloop);
    api->time_free(event);
    return done();
}

pa_context* PulseAudioConnection::readyContext(int& status)
{
    if (m_context) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return m_context;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            // The server went away (or refused us); a new context reads the server address again.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    if (!m_context) {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, AppIdentity::displayName);
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, AppIdentity::bundleIdentifier);
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), AppIdentity::displayName,
                                                 properties);
        pa_proplist_free(properties);
        pa_context_set_state_callback(
            m_context, [](pa_context*, void* userdata) { replyOf<PulseAudioConnection>(userdata).signal(); }, this);
        // Never start a server of our own: on a desktop without one, capture reports that it cannot run.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            status = pa_context_errno(m_context);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_unref(m_context);
            m_context = nullptr;
            return nullptr;
        }
    }
    pa_context* context = m_context;
    const bool settled = waitFor([context] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
                                                    pa_context_get_state(context) == PA_CONTEXT_READY; });
    if (settled && pa_context_get_state(context) == PA_CONTEXT_READY)
        return context;
    status = settled ? pa_context_errno(context) : PA_ERR_TIMEOUT;
    if (status == PA_OK)
        status = PA_ERR_CONNECTIONTERMINATED;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    return nullptr;
}

int PulseAudioConnection::finish(pa_operation* operation, const bool& done)
{
    if (!operation)
        return m_context ? pa_context_errno(m_context) : PA_ERR_CONNECTIONTERMINATED;
    const bool finished = waitFor([&done, operation] {
        return done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
    });
    int status = PA_OK;
    if (!finished) {
        pa_operation_cancel(operation);
        status = PA_ERR_TIMEOUT;
    } else if (!done) {
        // The operation ended without its callback: the connection broke meanwhile.
        status = m_context ? pa_context_errno(m_context) : PA_ERR_CONNECTIONTERMINATED;
        if (status == PA_OK)
            status = PA_ERR_CONNECTIONTERMINATED;
    }
    pa_operation_unref(operation);
    return status;
}

int PulseAudioConnection::serverDefaults(ServerDefaults& out)
{
    Lock lock(*this);
    int status = PA_OK;
    pa_context* context = readyContext(status);
    if (!context)
        return status;
    struct Reply {
        PulseAudioConnection* connection;
        ServerDefaults* out;
        bool done = false;
    } reply{this, &out};
    pa_operation* operation = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto& r = replyOf<Reply>(userdata);
            if (info) {
                r.out->defaultSink = QByteArray(info->default_sink_name ? info->default_sink_name : "");
                r.out->defaultSource = QByteArray(info->default_source_name ? info->default_source_name : "");
            }
            r.done = true;
            r.connection->signal();
        },
        &reply);
    return finish(operation, reply.done);
}

int PulseAudioConnection::deviceQuery(const std::function<pa_operation*(pa_context*, void*)>& start,
                                      QList<PulseAudioDevice>& out)
{
    Lock lock(*this);
    int status = PA_OK;
    pa_context* context = readyContext(status);
    if (!context)
        return status;
    DeviceListReply reply;
    reply.connection = this;
    pa_operation* operation = start(context, &reply);
    status = finish(operation, reply.done);
    // A lookup of a device that does not exist ends with an error; that is "nothing found", not a failure.
    if (status == PA_OK && reply.failed && pa_context_errno(context) != PA_ERR_NOENTITY)
        status = pa_context_errno(context);
    out = reply.devices;
    return status;
}

int PulseAudioConnection::sinks(QList<PulseAudioDevice>& out)
{
    return deviceQuery(
        [](pa_context* c, void* reply) { return pa_context_get_sink_info_list(c, &collectDevice<pa_sink_info>, reply); },
        out);
}

namespace {
std::optional<PulseAudioDevice> firstOf(const QList<PulseAudioDevice>& devices)
{
    return devices.isEmpty() ? std::nullopt : std::optional(devices.first());
}
}  // namespace

int PulseAudioConnection::sinkByName(const QByteArray& name, std::optional<PulseAudioDevice>& out)
{
    QList<PulseAudioDevice> found;
    const int status = deviceQuery(
        [&name](pa_context* c, void* reply) {
            return pa_context_get_sink_info_by_name(c, name.constData(), &collectDevice<pa_sink_info>, reply);
        },
        found);
    out = firstOf(found);
    return status;
}

int PulseAudioConnection::sinkByIndex(quint32 index, std::optional<PulseAudioDevice>& out)
{
    QList<PulseAudioDevice> found;
    const int status = deviceQuery(
        [index](pa_context* c, void* reply) {
            return pa_context_get_sink_info_by_index(c, index, &collectDevice<pa_sink_info>, reply);
        },
        found);
    out = firstOf(found);
    return status;
}

int PulseAudioConnection::sourceByName(const QByteArray& name, std::optional<PulseAudioDevice>& out)
{
    QList<PulseAudioDevice> found;
    const int status = deviceQuery(
        [&name](pa_context* c, void* reply) {
            return pa_context_get_source_info_by_name(c, name.constData(), &collectDevice<pa_source_info>, reply);
        },
        found);
    out = firstOf(found);
    return status;
}

pa_sample_spec pulseSampleSpec(const AudioStreamFormat& format)
{
    pa_sample_spec sampleFormat{};
    sampleFormat.format = format.encoding == AudioSampleEncoding::float32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    sampleFormat.rate = static_cast<uint32_t>(format.sampleRate);
    sampleFormat.channels = static_cast<uint8_t>(format.channels);
    return sampleFormat;
}

AudioStreamFormat audioStreamFormat(const pa_sample_spec& sampleFormat)
{
    AudioStreamFormat format;
    if (!pa_sample_spec_valid(&sampleFormat))
        return format;
    format.sampleRate = sampleFormat.rate;
    format.channels = sampleFormat.channels;
    format.interleaved = true;  // the server delivers interleaved frames only
    format.rawFormat = sampleFormat.format;
    switch (sampleFormat.format) {
    case PA_SAMPLE_S16LE:
        format.encoding = AudioSampleEncoding::int16;
        break;
    case PA_SAMPLE_FLOAT32LE:
        format.encoding = AudioSampleEncoding::float32;
        break;
    default:
        format.encoding = AudioSampleEncoding::other;
        break;
    }
    return format;
}

}  // namespace vesk
