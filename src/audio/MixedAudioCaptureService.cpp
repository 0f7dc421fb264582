#include "audio/MixedAudioCaptureService.h"

#include "audio/SystemAudioCaptureError.h"
#include "core/AppIdentity.h"

namespace vesk {

MixedAudioCaptureService::MixedAudioCaptureService(AudioSystem& audioSystem,
                                                   SystemAudioCaptureService::LifecycleNote lifecycleNote,
                                                   QObject* parent)
    : QObject(parent),
      m_micCapture(audioSystem),
      m_systemCapture(audioSystem, std::move(lifecycleNote)),
      m_queue(QLatin1String(AppIdentity::bundleIdentifier) + QLatin1String(".mixed"))
{
}

MixedAudioCaptureService::~MixedAudioCaptureService()
{
    // The captures are members and die with this object; clearing their chunk callbacks first keeps a buffer in
    // flight from reaching an owner that may already be gone.
    m_micCapture.setOnPCMChunk(nullptr);
    m_systemCapture.setOnPCMChunk(nullptr);
}

template <typename... Args>
std::function<void(Args...)> MixedAudioCaptureService::forwarderTo(const CallbackSlot<Args...>& slot)
{
    // The slot is read when audio arrives, so an owner's callback set later takes effect at once. The slot lives as
    // long as this service, which outlives its captures' callbacks (the destructor and stop clear them).
    return [&slot](Args... args) { slot.invoke(std::move(args)...); };
}

QCoro::Task<bool> MixedAudioCaptureService::start()
{
    co_await stop();
    m_systemEnabled = false;
    m_lastSystemStartError.reset();

    m_micCapture.setOnAudioLevel(forwarderTo(m_onMicLevel));
    co_await m_micCapture.start(false);

    m_systemCapture.setOnAudioLevel(forwarderTo(m_onSystemLevel));
    try {
        co_await m_systemCapture.start();
        m_systemEnabled = true;
    } catch (const SystemAudioCaptureError& error) {
        m_lastSystemStartError = error.description();
    }

    m_micCapture.setOnPCMChunk(forwarderTo(m_onMicPCMChunk));
    if (m_systemEnabled) {
        m_systemCapture.setOnPCMChunk(forwarderTo(m_onSystemPCMChunk));
        // The microphone moves to a stream made after the system-audio tap exists.
        co_await restartMicrophone();
    }
    co_return m_systemEnabled;
}

QCoro::Task<> MixedAudioCaptureService::stop()
{
    m_micCapture.setOnPCMChunk(nullptr);
    m_systemCapture.setOnPCMChunk(nullptr);
    co_await m_micCapture.stop();
    co_await m_systemCapture.stop();
    m_systemEnabled = false;
    m_onMicLevel.clear();
    m_onSystemLevel.clear();
}

QCoro::Task<> MixedAudioCaptureService::restartMicrophone()
{
    const AudioCaptureService::LevelCallback level = m_micCapture.onAudioLevel();
    co_await m_micCapture.stop();
    m_micCapture.setOnAudioLevel(level);
    co_await m_micCapture.start(false);
    m_micCapture.setOnPCMChunk(forwarderTo(m_onMicPCMChunk));
}

}  // namespace vesk
