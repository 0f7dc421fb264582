#pragma once

#include "platform/SoundPlayer.h"
#include "core/SerialExecutor.h"
#include "platform/linux/PulseAudioConnection.h"

#include <QByteArray>
#include <QHash>

namespace vesk {

// Short sounds as PulseAudio playback streams on the shared connection. Each slot has at most one stream: a new
// play of the slot disconnects the old stream (which stops it at once) before the new one starts. The server is
// talked to on a serial worker of its own, so the GUI thread never waits for it and plays keep their order.
class PulseAudioSoundPlayer final : public SoundPlayer {
public:
    explicit PulseAudioSoundPlayer(PulseAudioConnection& connection);
    ~PulseAudioSoundPlayer() override;

    void play(int slot, const QString& wavFile, double volume) override;

    // A 16-bit PCM WAV file's sample layout and samples; none for anything else.
    struct Sound {
        pa_sample_spec format{};
        QByteArray samples;
    };
    static std::optional<Sound> readWav(const QByteArray& file);

private:
    void playOnWorker(int slot, const QString& wavFile, double volume);

    PulseAudioConnection& m_connection;
    SerialExecutor m_worker{QStringLiteral("zz.vesk.sounds")};
    // Touched on the worker only.
    QHash<int, pa_stream*> m_streams;
    QHash<QString, Sound> m_sounds;
};

}  // namespace vesk
