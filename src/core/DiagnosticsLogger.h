#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QJsonObject>
#include <QList>
#include "core/MemoryPressure.h"
#include "core/SerialExecutor.h"
#include <functional>
#include <mutex>
#include <optional>

class QTimer;

namespace vesk {

// The per-meeting diagnostics log: a time-stamped list of events about one recording, written as one JSON file
// per meeting ("<data>/Diagnostics/<meeting id>-diagnostics.json") for people who investigate a recording
// afterwards. Every operation may be called from any thread and returns at once; the work runs in order on the
// logger's own thread ("zz.vesk.diagnostics"). Nothing is ever reported back: a meeting never depends on it.
//
// The file is a JSON array written every 20 events and at the end of a session. Only the first write of a session
// writes the whole file (atomically); later ones append the new events in place of the closing bracket and close
// the array again, so a long meeting costs no more per write than its new events. After every write the file is a
// complete array. A crash in the middle of an append leaves the events of the earlier writes complete, followed by
// a cut-off tail without the closing bracket: a reader keeps everything up to the last complete event object.
class DiagnosticsLogger : public QObject {
    Q_OBJECT
public:
    static DiagnosticsLogger& shared();

    // A new meeting's session: its file is written new. The events of the session before that are not on disk yet
    // are written to its file first.
    void startSession(const QString& meetingID);
    void endSession();
    // Work on a meeting after its recording's session (a pass over its saved audio, for a meeting reopened,
    // restored or still on screen): a session whose events are added to that meeting's file after what it holds,
    // ended by `endContinuedSession` with the same meeting. Within that meeting's own open session both do nothing
    // more than keep it; a continued session of the same meeting nests, and ends with its last holder.
    void continueSession(const QString& meetingID);
    void endContinuedSession(const QString& meetingID);
    void logLifecycle(const QString& note);
    void logTranscript(const QString& text, double start, double end);
    void logDiarisation(const QString& speakerLabel, double start, double end);
    void logAudioFrame(qint64 receivedSamples, qint64 missingSamples, double bufferFillRatio);

    // Compares the system's memory pressure with the last one seen and logs a change. The sampling timer asks
    // every 5 s during a session.
    void checkMemoryPressure();
    // Where the pressure is read; none restores this system's files.
    void setMemoryPressureSource(MemoryPressure::Source source);

    // Blocks until every operation posted so far has run. For tests and orderly shutdown.
    void waitForIdle();
    // Writes the events of a session so far, as every 20 events do, and blocks until they are on disk: the last
    // thing before a program leaves that may not run its destructors.
    void flushAndWait();

    static QString fileNameFor(const QString& meetingID);
    // Seconds between memory samples during a session.
    static constexpr int memorySampleIntervalMs = 5000;
    static constexpr int flushEvery = 20;

private:
    DiagnosticsLogger();
    ~DiagnosticsLogger() override;

    struct Event;
    void post(std::function<void()> work);
    void setSampling(bool on);
    void append(Event event);
    void flush();
    bool appendToFile(const QString& path, qsizetype from);
    void writeEventsOfSessionBefore();
    void beginSession(const QString& meetingID);
    void adoptEarlierFile(const QString& path);
    QString filePath() const;
    void sampleMemory();
    void updateMemoryPressure();

    SerialExecutor m_queue{QStringLiteral("zz.vesk.diagnostics")};
    // Lives on the application's thread, where it has an event loop; it posts each sample to the queue.
    QTimer* m_samplingTimer = nullptr;
    // Every field below is touched only by the queue's jobs.
    std::optional<QDateTime> m_sessionStart;
    QString m_meetingID = QStringLiteral("unknown");
    QList<QJsonObject>* m_events = nullptr;
    qint64 m_cumulativeReceived = 0;
    qint64 m_cumulativeDropped = 0;
    // What the file of the current session holds: its path, how many events, and its size in bytes. An append
    // is made only onto a file of exactly that size; anything else is rewritten whole.
    QString m_writtenPath;
    qsizetype m_writtenEvents = 0;
    qint64 m_writtenBytes = -1;
    // The file held events before this session began (a continued one): it is only ever added to.
    bool m_appendsToEarlier = false;
    // A session is open (started or continued, not ended), and how many continuations of it are still held.
    bool m_sessionOpen = false;
    int m_continuedHolds = 0;
    MemoryPressure::Source m_pressureSource;
    MemoryPressure::Level m_pressureLevel = MemoryPressure::Level::normal;
};

// Holds a continued diagnostics session of one meeting for as long as it lives: the events of the work it spans
// go to that meeting's file.
class ContinuedDiagnostics {
public:
    explicit ContinuedDiagnostics(QString meetingID);
    ~ContinuedDiagnostics();
    ContinuedDiagnostics(const ContinuedDiagnostics&) = delete;
    ContinuedDiagnostics& operator=(const ContinuedDiagnostics&) = delete;

private:
    QString m_meetingID;
};

// Turns capture hand-offs of one stream into audio-frame events with an estimate of missing samples.
class DiagnosticsCaptureFrameCounter {
public:
    // Called on the capture queue with one chunk of 16 kHz mono s16le bytes, before it is stored.
    void recordHandoff(const QByteArray& chunk);
    void recordHandoff(qsizetype byteCount, const QDateTime& now);
    // A capture stretch begins (a meeting's start or a resume): its first hand-off starts the clock and reports
    // nothing missing, so a pause is not counted as lost audio.
    void reset();

private:
    // Within a stretch the stream is short by how far its samples since the first hand-off fall behind the clock
    // since then. Chunks come late and early around the clock; a late one is made up by the next, so only the
    // shortfall beyond what was already reported is added: what is lost stays behind for good and is counted once.
    struct Stretch {
        QDateTime startedAt;
        qint64 deliveredSamples = 0;  // after the first hand-off, whose audio came before the clock started
        qint64 reportedSamples = 0;
    };
    std::mutex m_lock;
    std::optional<Stretch> m_stretch;
};

}  // namespace vesk
