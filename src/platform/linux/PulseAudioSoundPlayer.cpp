#include "platform/linux/PulseAudioSoundPlayer.h"

#include <QFile>
#include <QLoggingCategory>
#include <QtEndian>

namespace vesk {

Q_LOGGING_CATEGORY(lcSound, "SoundPlayer", QtInfoMsg)

namespace {

constexpr int kWavHeaderSize = 12;
constexpr int kChunkHeaderSize = 8;
constexpr quint16 kPcmFormat = 1;
constexpr quint16 kBitsPerSample = 16;

}  // namespace

PulseAudioSoundPlayer::PulseAudioSoundPlayer(PulseAudioConnection& connection) : m_connection(connection) {}

PulseAudioSoundPlayer::~PulseAudioSoundPlayer()
{
    m_worker.waitForIdle();
    PulseAudioConnection::Lock lock(m_connection);
    for (pa_stream* stream : std::as_const(m_streams)) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
}

std::optional<PulseAudioSoundPlayer::Sound> PulseAudioSoundPlayer::readWav(const QByteArray& file)
{
    if (file.size() < kWavHeaderSize || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;
    Sound sound;
    bool haveFormat = false;
    qsizetype at = kWavHeaderSize;
    while (at + kChunkHeaderSize <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qsizetype body = at + kChunkHeaderSize;
        if (size > quint32(file.size() - body))
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            const char* f = file.constData() + body;
            const quint16 format = qFromLittleEndian<quint16>(f);
            const quint16 channels = qFromLittleEndian<quint16>(f + 2);
            const quint32 rate = qFromLittleEndian<quint32>(f + 4);
            const quint16 bits = qFromLittleEndian<quint16>(f + 14);
            if (format != kPcmFormat || bits != kBitsPerSample || channels == 0 || channels > PA_CHANNELS_MAX)
                return std::nullopt;
            sound.format = pa_sample_spec{PA_SAMPLE_S16LE, rate, quint8(channels)};
            haveFormat = pa_sample_spec_valid(&sound.format) != 0;
        } else if (id == "data") {
            sound.samples = file.mid(body, size);
        }
        at = body + size + (size & 1);
    }
    if (!haveFormat || sound.samples.isEmpty())
        return std::nullopt;
    return sound;
}

void PulseAudioSoundPlayer::play(int slot, const QString& wavFile, double volume)
{
    m_worker.run([this, slot, wavFile, volume] { playOnWorker(slot, wavFile, volume); });
}

void PulseAudioSoundPlayer::playOnWorker(int slot, const QString& wavFile, double volume)
{
    if (!m_sounds.contains(wavFile)) {
        QFile file(wavFile);
        const auto sound = file.open(QIODevice::ReadOnly) ? readWav(file.readAll()) : std::nullopt;
        if (!sound) {
            qCWarning(lcSound) << "Not a playable 16-bit PCM WAV file:" << wavFile;
            return;
        }
        m_sounds.insert(wavFile, *sound);
    }
    const Sound& sound = m_sounds[wavFile];

    PulseAudioConnection::Lock lock(m_connection);
    if (pa_stream* previous = m_streams.take(slot)) {
        pa_stream_disconnect(previous);
        pa_stream_unref(previous);
    }
    int status = 0;
    pa_context* context = m_connection.readyContext(status);
    if (!context) {
        qCWarning(lcSound) << "No sound server for the cue; status" << status;
        return;
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
    pa_proplist_sets(properties, ownSoundProperty, "1");
    pa_stream* stream = pa_stream_new_with_proplist(context, "Dictation cue", &sound.format, nullptr, properties);
    pa_proplist_free(properties);
    if (!stream)
        return;
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* connection) { static_cast<PulseAudioConnection*>(connection)->signal(); },
        &m_connection);
    pa_cvolume channelVolume;
    pa_cvolume_set(&channelVolume, sound.format.channels, pa_sw_volume_from_linear(std::clamp(volume, 0.0, 1.0)));
    if (pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_NOFLAGS, &channelVolume, nullptr) < 0) {
        pa_stream_unref(stream);
        return;
    }
    const bool ready = m_connection.waitFor([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!ready || pa_stream_get_state(stream) != PA_STREAM_READY) {
        qCWarning(lcSound) << "The cue's playback stream did not start.";
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        return;
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_write(stream, sound.samples.constData(), size_t(sound.samples.size()), nullptr, 0, PA_SEEK_RELATIVE);
    m_streams.insert(slot, stream);
}

}  // namespace vesk
