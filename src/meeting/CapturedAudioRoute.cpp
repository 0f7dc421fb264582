#include "meeting/CapturedAudioRoute.h"

#include "core/DiagnosticsLogger.h"
#include "meeting/TranscriptPersistence.h"
#include "speech/WhisperStreamProcessor.h"

#include <algorithm>

namespace vesk {

CapturedAudioRoute::CapturedAudioRoute(std::shared_ptr<DiagnosticsCaptureFrameCounter> counter, std::optional<QString> file)
    : m_counter(std::move(counter)),
      m_file(std::move(file)),
      m_stretchStart(m_file ? TranscriptPersistence::sampleCount(*m_file) : 0),
      m_savedSamples(m_stretchStart)
{
}

void CapturedAudioRoute::deliver(const QByteArray& chunk)
{
    std::lock_guard guard(m_lock);
    m_counter->recordHandoff(chunk);
    m_deliveredSamples += chunk.size() / TranscriptPersistence::bytesPerSample;
    if (m_file) {
        TranscriptPersistence::appendData(chunk, *m_file);
        m_savedSamples += chunk.size() / TranscriptPersistence::bytesPerSample;
    }
    // Posted under the lock, so the GUI thread's detach (which precedes deleting the processor) waits for it; a
    // processor deleted before the event runs drops the event with itself.
    if (WhisperStreamProcessor* processor = m_processor)
        QMetaObject::invokeMethod(processor, [processor, chunk] { processor->feed(chunk); }, Qt::QueuedConnection);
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
