#pragma once

#include "audio/AudioCaptureService.h"
#include "audio/CallbackSlot.h"
#include "audio/SystemAudioCaptureService.h"
#include "core/SerialExecutor.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace vesk {

// The meeting's capture front: the microphone ("Me") and the system audio ("Them") side by side, each handing its
// chunks and levels to its own callback of the owner. Nothing here mixes samples. The microphone is required; when
// the system audio cannot start, the meeting goes on with the microphone alone and the reason is kept as text.
//
// The owner awaits start, stop and restartMicrophone from the GUI thread, one at a time. The forwarders run on the
// capture queues and call the owner's callbacks there; the owner hands the work on at once.
class MixedAudioCaptureService : public QObject {
    Q_OBJECT
public:
    using ChunkCallback = std::function<void(QByteArray)>;
    using LevelCallback = std::function<void(float)>;

    explicit MixedAudioCaptureService(AudioSystem& audioSystem,
                                      SystemAudioCaptureService::LifecycleNote lifecycleNote = {},
                                      QObject* parent = nullptr);
    ~MixedAudioCaptureService() override;

    // Starts both captures from a clean pair; returns whether the system audio runs. Throws only the
    // microphone's errors.
    QCoro::Task<bool> start();
    // Stops both captures. Never throws.
    QCoro::Task<> stop();
    // Starts the microphone again on a fresh stream, keeping its level callback; the system audio is untouched.
    QCoro::Task<> restartMicrophone();

    // The owner's callbacks; each may be replaced at any time and takes effect with the next chunk or level.
    void setOnMicPCMChunk(ChunkCallback callback) { m_onMicPCMChunk.set(std::move(callback)); }
    void setOnSystemPCMChunk(ChunkCallback callback) { m_onSystemPCMChunk.set(std::move(callback)); }
    void setOnMicLevel(LevelCallback callback) { m_onMicLevel.set(std::move(callback)); }
    void setOnSystemLevel(LevelCallback callback) { m_onSystemLevel.set(std::move(callback)); }

    bool systemEnabled() const { return m_systemEnabled; }
    // The sentence of the last system-audio start failure; none after a successful start.
    std::optional<QString> lastSystemStartError() const { return m_lastSystemStartError; }

    AudioCaptureService& micCapture() { return m_micCapture; }
    SystemAudioCaptureService& systemCapture() { return m_systemCapture; }

private:
    template <typename... Args>
    static std::function<void(Args...)> forwarderTo(const CallbackSlot<Args...>& slot);

    CallbackSlot<QByteArray> m_onMicPCMChunk;
    CallbackSlot<QByteArray> m_onSystemPCMChunk;
    CallbackSlot<float> m_onMicLevel;
    CallbackSlot<float> m_onSystemLevel;

    AudioCaptureService m_micCapture;
    SystemAudioCaptureService m_systemCapture;
    // Created for parity with the other captures' named queues; the forwarding is direct and never uses it.
    SerialExecutor m_queue;

    bool m_systemEnabled = false;
    std::optional<QString> m_lastSystemStartError;
};

}  // namespace vesk
