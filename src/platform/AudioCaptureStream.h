#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace vesk {

// How the samples of a captured buffer are stored.
enum class AudioSampleEncoding { int16, float32, other };

// The layout of captured audio: what the capture code needs to turn a buffer into the program's PCM.
struct AudioStreamFormat {
    double sampleRate = 0.0;
    int channels = 0;
    AudioSampleEncoding encoding = AudioSampleEncoding::other;
    bool interleaved = true;
    int rawFormat = -1;  // the audio system's own number for the sample format, for diagnostics

    int bytesPerSample() const;
    int bytesPerFrame() const { return interleaved ? bytesPerSample() * channels : bytesPerSample(); }
    bool isUsable() const { return sampleRate > 0.0 && channels > 0; }
    // Same rate, channel count and sample encoding: a converter made for one serves the other.
    bool sameLayoutAs(const AudioStreamFormat& other) const;
};

// One buffer of captured audio, copied out of the audio system (interleaved frames).
struct AudioInputBuffer {
    AudioStreamFormat format;
    QByteArray bytes;

    qint64 frameCount() const;
};

// A failure reported by an audio-system call. The sentence ends with "(status N)." so that a user's report
// names the exact cause.
class AudioStreamError : public Error {
public:
    AudioStreamError(const QString& what, int status);
    int status() const { return m_status; }

private:
    int m_status;
};

// One capture stream of the audio system: the program's equivalent of an audio engine with an input tap. A stream
// is cheap to create and touches the audio server only when it is asked for its format or started. Every method
// blocks for at most a few seconds; none may be called on the GUI thread in the program (capture services call
// them from their own worker queues).
class AudioCaptureStream {
public:
    using BufferHandler = std::function<void(AudioInputBuffer)>;

    virtual ~AudioCaptureStream() = default;

    // The native format of the source this stream would record; a format that is not usable when the source or
    // the audio server cannot be reached.
    virtual AudioStreamFormat sourceFormat() = 0;
    // The format of the buffers this stream delivers (the audio server converts the source to it).
    virtual AudioStreamFormat bufferFormat() const = 0;

    // Installs the handler that receives every captured buffer, on the audio system's own thread; the handler must
    // return quickly. `framesPerBuffer` is the buffer length; the audio system may wake up once for several
    // buffers and then hands them over one after the other.
    virtual void installTap(BufferHandler handler, int framesPerBuffer) = 0;
    // After this returns the handler is never called again.
    virtual void removeTap() = 0;

    // Starts capturing; throws AudioStreamError when the audio server refuses or does not answer in time. Starting
    // a running stream changes nothing.
    virtual void start() = 0;
    // Stops capturing and releases the stream's server resources; the tap stays installed for a later start.
    virtual void stop() = 0;
    // True while the stream captures and audio keeps arriving.
    virtual bool isRunning() = 0;

    // Echo cancellation and noise suppression for a microphone. Returns whether the request took effect; a
    // stream without such a path answers false and captures unprocessed audio.
    virtual bool setVoiceProcessingEnabled(bool enabled) = 0;
};

}  // namespace vesk
