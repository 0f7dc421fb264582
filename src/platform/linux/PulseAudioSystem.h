#pragma once

#include "platform/AudioSystem.h"
#include "platform/linux/PulseAudioConnection.h"

namespace vesk {

// The audio system on a PulseAudio (or PipeWire) desktop. Output devices are sinks; what the computer plays is
// the monitor source of a sink. The server has no recording permission of its own: a program that can reach it
// may record.
class PulseAudioSystem final : public AudioSystem {
public:
    explicit PulseAudioSystem(PulseAudioConnection& connection);

    std::unique_ptr<AudioCaptureStream> createInputStream(const AudioStreamFormat& bufferFormat) override;
    bool systemAudioCapturePermitted() override;
    AudioQuery<QList<AudioDeviceInfo>> outputDevices() override;
    AudioQuery<quint32> defaultOutputDevice() override;
    AudioQuery<QString> deviceUID(quint32 deviceId) override;
    std::optional<QString> deviceName(quint32 deviceId) override;
    AudioQuery<AudioStreamFormat> outputCaptureFormat(quint32 deviceId) override;
    AudioQuery<std::unique_ptr<AudioCaptureStream>> createOutputCaptureStream(
        quint32 deviceId, const AudioStreamFormat& bufferFormat) override;

private:
    PulseAudioConnection& m_connection;
};

}  // namespace vesk
