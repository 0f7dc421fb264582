#pragma once

#include "platform/AudioSystem.h"
#include "platform/linux/PulseAudioConnection.h"

namespace vesk {

// The audio system on a PulseAudio (or PipeWire) desktop. Output devices are sinks; what the computer plays is
// the monitor source of a sink. The server has no recording permission of its own: a program that can reach it
// may record.
class PulseAudioSystem final : public AudioSystem {
public:
    // Capture buffers per server fragment: four 2,048-frame buffers at 16 kHz wake the process every half
    // second instead of eight times a second.
    static constexpr int defaultSlicesPerFragment = 4;

    explicit PulseAudioSystem(PulseAudioConnection& connection, int slicesPerFragment = defaultSlicesPerFragment);

    // libpulse's status as log lines name it, for example "PA_ERR_ACCESS (Access denied)".
    static QString describeStatus(int status);

    QString statusText(int status) const override { return describeStatus(status); }

    std::unique_ptr<AudioCaptureStream> createInputStream(const AudioStreamFormat& bufferFormat) override;
    bool systemAudioCapturePermitted() override;
    AudioQuery<QList<AudioDeviceInfo>> outputDevices() override;
    AudioQuery<quint32> defaultOutputDevice() override;
    AudioQuery<QString> deviceUID(quint32 deviceId) override;
    std::optional<QString> deviceName(quint32 deviceId) override;
    AudioQuery<AudioStreamFormat> outputCaptureFormat(quint32 deviceId) override;
    AudioQuery<std::unique_ptr<AudioCaptureStream>> createOutputCaptureStream(
        quint32 deviceId, const AudioStreamFormat& bufferFormat) override;
    AudioQuery<std::unique_ptr<AudioCaptureStream>> createOthersOutputCaptureStream(
        quint32 deviceId, const AudioStreamFormat& bufferFormat) override;

private:
    PulseAudioConnection& m_connection;
    const int m_slicesPerFragment;
};

}  // namespace vesk
