#include "FakeAudioSystem.h"

namespace vesk::test {

class FakeAudioSystem::Stream final : public AudioCaptureStream {
public:
    Stream(FakeAudioSystem& system, AudioStreamFormat bufferFormat, bool output)
        : m_system(system), m_bufferFormat(bufferFormat), m_output(output)
    {
        std::lock_guard guard(m_system.m_lock);
        m_system.m_streams.append(this);
    }
    ~Stream() override
    {
        std::lock_guard guard(m_system.m_lock);
        m_system.m_streams.removeAll(this);
    }

    AudioStreamFormat sourceFormat() override { return m_system.inputFormat; }
    AudioStreamFormat bufferFormat() const override { return m_bufferFormat; }
    void installTap(BufferHandler handler, int) override
    {
        std::lock_guard guard(m_system.m_lock);
        m_handler = std::move(handler);
    }
    void removeTap() override
    {
        std::lock_guard guard(m_system.m_lock);
        m_handler = nullptr;
    }
    void start() override
    {
        std::unique_lock lock(m_system.m_lock);
        ++m_system.m_starts;
        m_system.waitWhileHeld(lock, m_system.m_holdStarts, m_system.m_waitingInStart);
        if (m_started)
            return;  // starting a started stream changes nothing, a stalled one stays stalled
        if (m_system.m_startError)
            throw AudioStreamError(QStringLiteral("Could not start audio capture"), *m_system.m_startError);
        m_started = true;
    }
    void stop() override
    {
        std::unique_lock lock(m_system.m_lock);
        ++m_system.m_stops;
        m_system.waitWhileHeld(lock, m_system.m_holdStops, m_system.m_waitingInStop);
        m_started = false;
    }
    bool isRunning() override
    {
        std::lock_guard guard(m_system.m_lock);
        return m_started && !m_stalled && m_system.m_streamsRun;
    }
    void stopFromOutside() { m_started = false; }  // lock held by the caller
    void stall() { m_stalled = true; }
    bool setVoiceProcessingEnabled(bool enabled) override { return !enabled; }

    bool isOutput() const { return m_output; }
    BufferHandler handler() const { return m_handler; }  // lock held by the caller

private:
    FakeAudioSystem& m_system;
    AudioStreamFormat m_bufferFormat;
    bool m_output;
    BufferHandler m_handler;
    bool m_started = false;
    bool m_stalled = false;
};

FakeAudioSystem::FakeAudioSystem()
{
    inputFormat.sampleRate = 48000.0;
    inputFormat.channels = 1;
    inputFormat.encoding = AudioSampleEncoding::float32;
    outputFormat.value = inputFormat;
    outputFormat.value->channels = 2;
}

FakeAudioSystem::~FakeAudioSystem()
{
    releaseHeld();
}

AudioStreamFormat FakeAudioSystem::pcm16k()
{
    AudioStreamFormat format;
    format.sampleRate = 16000.0;
    format.channels = 1;
    format.encoding = AudioSampleEncoding::int16;
    return format;
}

void FakeAudioSystem::waitWhileHeld(std::unique_lock<std::mutex>& lock, const bool& hold, bool& waiting)
{
    waiting = hold;
    m_changed.notify_all();
    m_changed.wait(lock, [&hold] { return !hold; });
    waiting = false;
}

void FakeAudioSystem::setStartError(std::optional<int> status)
{
    std::lock_guard guard(m_lock);
    m_startError = status;
}

void FakeAudioSystem::setStreamsRun(bool run)
{
    std::lock_guard guard(m_lock);
    m_streamsRun = run;
}

void FakeAudioSystem::stopStreamsFromOutside()
{
    std::lock_guard guard(m_lock);
    for (Stream* stream : m_streams)
        stream->stopFromOutside();
}

void FakeAudioSystem::stallStreams()
{
    std::lock_guard guard(m_lock);
    for (Stream* stream : m_streams)
        stream->stall();
}

void FakeAudioSystem::holdStarts(bool hold)
{
    std::lock_guard guard(m_lock);
    m_holdStarts = hold;
    m_changed.notify_all();
}

void FakeAudioSystem::holdStops(bool hold)
{
    std::lock_guard guard(m_lock);
    m_holdStops = hold;
    m_changed.notify_all();
}

void FakeAudioSystem::releaseHeld()
{
    std::lock_guard guard(m_lock);
    m_holdStarts = false;
    m_holdStops = false;
    m_changed.notify_all();
}

bool FakeAudioSystem::isHoldingStart() const
{
    std::lock_guard guard(m_lock);
    return m_waitingInStart;
}

bool FakeAudioSystem::isHoldingStop() const
{
    std::lock_guard guard(m_lock);
    return m_waitingInStop;
}

int FakeAudioSystem::inputStreamsCreated() const
{
    std::lock_guard guard(m_lock);
    return m_inputCreated;
}

int FakeAudioSystem::outputStreamsCreated() const
{
    std::lock_guard guard(m_lock);
    return m_outputCreated;
}

int FakeAudioSystem::startCount() const
{
    std::lock_guard guard(m_lock);
    return m_starts;
}

int FakeAudioSystem::stopCount() const
{
    std::lock_guard guard(m_lock);
    return m_stops;
}

int FakeAudioSystem::activeTaps() const
{
    std::lock_guard guard(m_lock);
    int taps = 0;
    for (const Stream* stream : m_streams)
        taps += stream->handler() ? 1 : 0;
    return taps;
}

bool FakeAudioSystem::deliver(const QByteArray& bytes, bool toOutput, std::optional<AudioStreamFormat> format)
{
    // Like a real audio system, the tap is called with the system's lock held, so a removed tap is never called.
    std::lock_guard guard(m_lock);
    for (auto it = m_streams.crbegin(); it != m_streams.crend(); ++it) {
        if ((*it)->isOutput() == toOutput && (*it)->handler()) {
            (*it)->handler()(AudioInputBuffer{format.value_or((*it)->bufferFormat()), bytes});
            return true;
        }
    }
    return false;
}

std::unique_ptr<AudioCaptureStream> FakeAudioSystem::createInputStream(const AudioStreamFormat& bufferFormat)
{
    {
        std::lock_guard guard(m_lock);
        ++m_inputCreated;
    }
    return std::make_unique<Stream>(*this, bufferFormat, false);
}

AudioQuery<QList<AudioDeviceInfo>> FakeAudioSystem::outputDevices()
{
    return {0, QList<AudioDeviceInfo>{{7u, QStringLiteral("speakers"), QStringLiteral("Speakers")},
                                       {9u, QString(), QString()}}};
}

AudioQuery<std::unique_ptr<AudioCaptureStream>> FakeAudioSystem::createOutputCaptureStream(
    quint32, const AudioStreamFormat& bufferFormat)
{
    AudioQuery<std::unique_ptr<AudioCaptureStream>> result;
    result.status = outputStreamStatus;
    if (outputStreamStatus != 0)
        return result;
    {
        std::lock_guard guard(m_lock);
        ++m_outputCreated;
    }
    result.value = std::make_unique<Stream>(*this, bufferFormat, true);
    return result;
}

}  // namespace vesk::test
