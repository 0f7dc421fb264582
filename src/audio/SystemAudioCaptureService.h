#pragma once

#include "audio/CallbackSlot.h"
#include "audio/PcmChunker.h"
#include "audio/PcmConverter.h"
#include "audio/SystemAudioDiagnostics.h"
#include "core/SerialExecutor.h"
#include "platform/AudioSystem.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace vesk {

// Records what the computer plays (the remote participants of a meeting) from the monitor of the default output
// device, converts it to the program's PCM and cuts it into chunks of 3,200 to 8,000 bytes, exactly as the
// microphone capture does. It reports a level per buffer, writes a health line every two seconds and notes
// sustained digital silence in the meeting's diagnostics.
//
// Everything runs on the IO queue: the audio callbacks, and start and stop too, so that starting against a slow
// audio server never blocks the GUI thread and a stop always lands between two callbacks.
class SystemAudioCaptureService : public QObject {
    Q_OBJECT
public:
    using ChunkCallback = std::function<void(QByteArray)>;
    using LevelCallback = std::function<void(float)>;
    using LifecycleNote = std::function<void(const QString&)>;

    // The length of the buffers the tap receives (128 ms), one level reading each. The server hands them over
    // several at a time (see PulseAudioSystem), which wakes the process less often.
    static constexpr int tapBufferFrames = 2048;

    // `lifecycleNote` receives the notes for the meeting's diagnostics; unset: the process's diagnostics logger.
    explicit SystemAudioCaptureService(AudioSystem& audioSystem, LifecycleNote lifecycleNote = {},
                                       QObject* parent = nullptr);
    ~SystemAudioCaptureService() override;

    // Starts capturing; throws SystemAudioCaptureError. A start that fails part-way keeps what it made until the
    // next stop, which the owner always calls before starting again.
    QCoro::Task<> start();
    // Releases everything and drops the pending remainder. Never throws.
    QCoro::Task<> stop();

    // Both run on the IO queue. Stop clears the level callback; the owner clears the chunk callback itself.
    void setOnPCMChunk(ChunkCallback callback) { m_onPCMChunk.set(std::move(callback)); }
    void setOnAudioLevel(LevelCallback callback) { m_onAudioLevel.set(std::move(callback)); }
    bool hasAudioLevelCallback() const { return static_cast<bool>(m_onAudioLevel.get()); }

private:
    // IO queue.
    void startOnQueue();
    void stopOnQueue();
    void handleIO(const AudioInputBuffer& buffer);
    void logDevices();
    void logStatus(const char* call, int status) const;
    double nowSeconds() const;

    AudioSystem& m_audioSystem;
    LifecycleNote m_lifecycleNote;

    CallbackSlot<QByteArray> m_onPCMChunk;
    CallbackSlot<float> m_onAudioLevel;

    // Owned by the IO queue.
    std::unique_ptr<AudioCaptureStream> m_stream;
    std::optional<AudioStreamFormat> m_sourceFormat;
    std::optional<PcmConverter> m_converter;
    PcmChunker m_pending;
    SystemAudioDiagnostics m_diagnostics;

    SerialExecutor m_ioQueue;  // last: destroyed first
};

}  // namespace vesk
