#pragma once

#include "meeting/live/SavedAudioSync.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace vesk {

class DiagnosticsCaptureFrameCounter;
class WhisperStreamProcessor;

// Where the chunks of one captured stream go during one capture stretch: the diagnostics frame counter, the
// meeting's sample file and, once the recogniser is attached, the recogniser. Chunks arrive on the capture queue;
// attaching and detaching happen on the GUI thread. Because the file position and the attachment change under one
// lock, the attachment knows exactly which samples of the stretch reached the file before it, and hands them to
// the recogniser ahead of every later chunk: audio captured while the model loaded is recognised too.
class CapturedAudioRoute {
public:
    // `file` none: the meeting has no files; chunks are counted and recognised but not saved.
    // The route keeps the counter alive: a chunk may still be on its way when the session lets the route go.
    CapturedAudioRoute(std::shared_ptr<DiagnosticsCaptureFrameCounter> counter, std::optional<QString> file);

    // Capture queue: count, save, and pass on to the attached recogniser (on the GUI thread).
    void deliver(const QByteArray& chunk);
    // GUI thread: later chunks go to `processor` too. Returns the stretch's audio saved before this moment.
    QByteArray attach(WhisperStreamProcessor* processor);
    // GUI thread: later chunks reach no recogniser.
    void detach();
    // Off the GUI thread, once no chunk is on its way any more (the capture has stopped): what the stretch appended
    // since the last sync goes to the disk.
    void syncRest();

    // Samples in the file when the stretch began: everything earlier stretches recorded.
    qint64 stretchStartSample() const { return m_stretchStart; }
    // Samples of the stretch that no recogniser saw: all of them when none was attached, else those delivered
    // before the attachment that it could not hand over (the meeting has no file, or the file fell short).
    qint64 unattachedSamples();

private:
    const std::shared_ptr<DiagnosticsCaptureFrameCounter> m_counter;
    const std::optional<QString> m_file;
    const qint64 m_stretchStart;
    std::mutex m_lock;
    qint64 m_savedSamples;                       // guarded by m_lock
    qint64 m_deliveredSamples = 0;               // guarded by m_lock
    std::optional<qint64> m_unattachedAtAttach;  // guarded by m_lock; set by the attachment
    WhisperStreamProcessor* m_processor = nullptr;  // guarded by m_lock; lives on the GUI thread
    std::optional<SavedAudioSync> m_sync;           // guarded by m_lock; its syncs run outside it
};

}  // namespace vesk
