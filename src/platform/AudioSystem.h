#pragma once

#include "platform/AudioCaptureStream.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vesk {

// An output device as the audio system names it.
struct AudioDeviceInfo {
    quint32 id = 0;
    QString uid;   // the stable name the audio system addresses the device by
    QString name;  // the name users see
};

// The answer of one audio-system query: the status of the call (0 for success) and the value when there is one.
// A call can succeed and still find nothing; callers report that with the status 0.
template <typename T>
struct AudioQuery {
    int status = 0;
    std::optional<T> value;
};

// The audio system of the desktop: the source of microphone and system-audio streams and the output devices'
// descriptions. Every query blocks for at most a few seconds and may be called from any thread except the
// audio system's own.
class AudioSystem {
public:
    virtual ~AudioSystem() = default;

    // A call's status as log lines name it: the audio system's symbolic name and its own description, for
    // example "PA_ERR_ACCESS (Access denied)".
    virtual QString statusText(int status) const = 0;

    // A stream that records the default input device and follows it when the user picks another. The audio system
    // converts what the device captures to `bufferFormat`.
    virtual std::unique_ptr<AudioCaptureStream> createInputStream(const AudioStreamFormat& bufferFormat) = 0;

    // Whether this program may record what the computer plays. Checks only; never asks the user.
    virtual bool systemAudioCapturePermitted() = 0;
    // The devices that can play audio.
    virtual AudioQuery<QList<AudioDeviceInfo>> outputDevices() = 0;
    // The device the desktop plays to by default: its id, then its uid and name in separate calls.
    virtual AudioQuery<quint32> defaultOutputDevice() = 0;
    virtual AudioQuery<QString> deviceUID(quint32 deviceId) = 0;
    virtual std::optional<QString> deviceName(quint32 deviceId) = 0;
    // The native format of what the device plays (the format a tap of its output starts from).
    virtual AudioQuery<AudioStreamFormat> outputCaptureFormat(quint32 deviceId) = 0;
    // A stream that records everything the device plays, converted to `bufferFormat`. It stays on that device
    // until it is stopped.
    virtual AudioQuery<std::unique_ptr<AudioCaptureStream>> createOutputCaptureStream(
        quint32 deviceId, const AudioStreamFormat& bufferFormat) = 0;
    // The same, without the sounds this program plays itself (its cues), where the audio system can tell them
    // apart; otherwise everything the device plays.
    virtual AudioQuery<std::unique_ptr<AudioCaptureStream>> createOthersOutputCaptureStream(
        quint32 deviceId, const AudioStreamFormat& bufferFormat)
    {
        return createOutputCaptureStream(deviceId, bufferFormat);
    }
};

}  // namespace vesk
