#include "platform/linux/PulseAudioSystem.h"

#include "platform/linux/PulseAudioCaptureStream.h"
#include "platform/linux/PulseAudioSystemSoundCapture.h"

namespace vesk {

PulseAudioSystem::PulseAudioSystem(PulseAudioConnection& connection, int slicesPerFragment)
    : m_connection(connection), m_slicesPerFragment(slicesPerFragment)
{
}

std::unique_ptr<AudioCaptureStream> PulseAudioSystem::createInputStream(const AudioStreamFormat& bufferFormat)
{
    return std::make_unique<PulseAudioCaptureStream>(m_connection, std::nullopt, bufferFormat, "Microphone",
                                                     m_slicesPerFragment);
}

bool PulseAudioSystem::systemAudioCapturePermitted()
{
    return true;
}

AudioQuery<QList<AudioDeviceInfo>> PulseAudioSystem::outputDevices()
{
    QList<PulseAudioDevice> sinks;
    AudioQuery<QList<AudioDeviceInfo>> result;
    result.status = m_connection.sinks(sinks);
    if (result.status != PA_OK)
        return result;
    QList<AudioDeviceInfo> devices;
    for (const PulseAudioDevice& sink : sinks)
        devices.append(AudioDeviceInfo{sink.index, QString::fromUtf8(sink.name), sink.description});
    result.value = devices;
    return result;
}

AudioQuery<quint32> PulseAudioSystem::defaultOutputDevice()
{
    AudioQuery<quint32> result;
    PulseAudioConnection::ServerDefaults defaults;
    result.status = m_connection.serverDefaults(defaults);
    if (result.status != PA_OK || defaults.defaultSink.isEmpty())
        return result;
    std::optional<PulseAudioDevice> sink;
    result.status = m_connection.sinkByName(defaults.defaultSink, sink);
    if (result.status == PA_OK && sink)
        result.value = sink->index;
    return result;
}

AudioQuery<QString> PulseAudioSystem::deviceUID(quint32 deviceId)
{
    AudioQuery<QString> result;
    std::optional<PulseAudioDevice> sink;
    result.status = m_connection.sinkByIndex(deviceId, sink);
    if (result.status == PA_OK && sink && !sink->name.isEmpty())
        result.value = QString::fromUtf8(sink->name);
    return result;
}

std::optional<QString> PulseAudioSystem::deviceName(quint32 deviceId)
{
    std::optional<PulseAudioDevice> sink;
    if (m_connection.sinkByIndex(deviceId, sink) != PA_OK || !sink)
        return std::nullopt;
    return sink->description;
}

AudioQuery<AudioStreamFormat> PulseAudioSystem::outputCaptureFormat(quint32 deviceId)
{
    AudioQuery<AudioStreamFormat> result;
    std::optional<PulseAudioDevice> sink;
    result.status = m_connection.sinkByIndex(deviceId, sink);
    if (result.status == PA_OK && sink)
        result.value = audioStreamFormat(sink->sampleFormat);
    return result;
}

AudioQuery<std::unique_ptr<AudioCaptureStream>> PulseAudioSystem::createOutputCaptureStream(
    quint32 deviceId, const AudioStreamFormat& bufferFormat)
{
    AudioQuery<std::unique_ptr<AudioCaptureStream>> result;
    std::optional<PulseAudioDevice> sink;
    result.status = m_connection.sinkByIndex(deviceId, sink);
    if (result.status == PA_OK && sink && !sink->monitorSource.isEmpty())
        result.value = std::make_unique<PulseAudioCaptureStream>(m_connection, sink->monitorSource, bufferFormat,
                                                                 "System audio", m_slicesPerFragment);
    return result;
}

AudioQuery<std::unique_ptr<AudioCaptureStream>> PulseAudioSystem::createOthersOutputCaptureStream(
    quint32 deviceId, const AudioStreamFormat& bufferFormat)
{
    // The mix adds samples up, so it works on interleaved floats; any other layout records the whole monitor.
    if (bufferFormat.encoding != AudioSampleEncoding::float32 || !bufferFormat.interleaved)
        return createOutputCaptureStream(deviceId, bufferFormat);
    AudioQuery<std::unique_ptr<AudioCaptureStream>> result;
    std::optional<PulseAudioDevice> sink;
    result.status = m_connection.sinkByIndex(deviceId, sink);
    if (result.status == PA_OK && sink && !sink->monitorSource.isEmpty())
        result.value = std::make_unique<PulseAudioSystemSoundCapture>(m_connection, sink->index, sink->monitorSource,
                                                                      bufferFormat, m_slicesPerFragment);
    return result;
}

}  // namespace vesk
