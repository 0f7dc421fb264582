#include "meeting/live/CapturedAudioRoute.h"

#include "core/DiagnosticsLogger.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "speech/WhisperStreamProcessor.h"

#include <algorithm>

namespace vesk {

CapturedAudioRoute::CapturedAudioRoute(std::shared_ptr<DiagnosticsCaptureFrameCounter> counter, std::optional<QString> file)
    : m_counter(std::move(counter)),
      m_file(std::move(file)),
      m_stretchStart(m_file ? TranscriptPersistence::sampleCount(*m_file) : 0),
      m_savedSamples(m_stretchStart)
{
    if (m_file)
        m_sync.emplace(*m_file);
}

void CapturedAudioRoute::deliver(const QByteArray& chunk)
{
    SavedAudioSync::Due due;
    {
        std::lock_guard guard(m_lock);
        m_counter->recordHandoff(chunk);
        const qint64 samples = chunk.size() / TranscriptPersistence::bytesPerSample;
        m_deliveredSamples += samples;
        if (m_file) {
            const bool created = m_savedSamples == 0;
            TranscriptPersistence::appendData(chunk, *m_file);
            m_savedSamples += samples;
            due = m_sync->appended(samples, created);
        }
        // Posted under the lock, so the GUI thread's detach (which precedes deleting the processor) waits for it; a
        // processor deleted before the event runs drops the event with itself.
        if (WhisperStreamProcessor* processor = m_processor)
            QMetaObject::invokeMethod(processor, [processor, chunk] { processor->feed(chunk); }, Qt::QueuedConnection);
    }
    // After the lock: the detach must not wait for the disk.
    if (m_sync)
        m_sync->carryOut(due);
}

void CapturedAudioRoute::syncRest()
{
    if (!m_sync)
        return;
    SavedAudioSync::Due due;
    {
        std::lock_guard guard(m_lock);
        due = m_sync->rest();
    }
    m_sync->carryOut(due);
}

QByteArray CapturedAudioRoute::attach(WhisperStreamProcessor* processor)
{
    qint64 savedBefore = 0;
    qint64 deliveredBefore = 0;
    {
        std::lock_guard guard(m_lock);
        m_processor = processor;
        savedBefore = m_savedSamples;
        deliveredBefore = m_deliveredSamples;
    }
    QByteArray saved;
    if (m_file && savedBefore > m_stretchStart)
        saved = TranscriptPersistence::readPCMSamples(*m_file, m_stretchStart, savedBefore);
    std::lock_guard guard(m_lock);
    m_unattachedAtAttach = std::max<qint64>(deliveredBefore - saved.size() / TranscriptPersistence::bytesPerSample, 0);
    return saved;
}

qint64 CapturedAudioRoute::unattachedSamples()
{
    std::lock_guard guard(m_lock);
    return m_unattachedAtAttach.value_or(m_deliveredSamples);
}

void CapturedAudioRoute::detach()
{
    std::lock_guard guard(m_lock);
    m_processor = nullptr;
}

}  // namespace vesk
