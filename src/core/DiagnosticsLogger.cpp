#include "core/DiagnosticsLogger.h"

#include "core/AppPaths.h"
#include "core/JsonFile.h"
#include "core/ReferenceDate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <unistd.h>

namespace vesk {

struct DiagnosticsLogger::Event {
    QString kind;
    QJsonObject fields;
};

DiagnosticsLogger& DiagnosticsLogger::shared()
{
    // Never released: late events from other threads at exit must still find it.
    static DiagnosticsLogger* logger = new DiagnosticsLogger();
    return *logger;
}

DiagnosticsLogger::DiagnosticsLogger()
{
    m_events = new QList<QJsonObject>();
    // The log never competes with capture and recognition for the processor.
    post([] { QThread::currentThread()->setPriority(QThread::LowPriority); });
    m_samplingTimer = new QTimer();
    m_samplingTimer->setTimerType(Qt::PreciseTimer);
    m_samplingTimer->setInterval(memorySampleIntervalMs);
    QObject::connect(m_samplingTimer, &QTimer::timeout, m_samplingTimer, [this] {
        post([this] {
            sampleMemory();
            updateMemoryPressure();
        });
    });
    if (QCoreApplication::instance())
        m_samplingTimer->moveToThread(QCoreApplication::instance()->thread());
}

DiagnosticsLogger::~DiagnosticsLogger()
{
    m_queue.waitForIdle();
    m_samplingTimer->deleteLater();
    delete m_events;
}

void DiagnosticsLogger::post(std::function<void()> work)
{
    m_queue.run(std::move(work));
}

void DiagnosticsLogger::setSampling(bool on)
{
    // Started and stopped on the timer's own thread, whichever thread the session starts or ends on. A second
    // start without an end restarts the interval rather than adding a timer.
    QMetaObject::invokeMethod(m_samplingTimer, [timer = m_samplingTimer, on] {
        if (on)
            timer->start();
        else
            timer->stop();
    });
}

void DiagnosticsLogger::waitForIdle()
{
    m_queue.waitForIdle();
}

void DiagnosticsLogger::flushAndWait()
{
    post([this] {
        // Without a session there is nothing to write, and no file to name.
        if (m_sessionStart)
            flush();
    });
    m_queue.waitForIdle();
}

QString DiagnosticsLogger::fileNameFor(const QString& meetingID)
{
    return meetingID + QStringLiteral("-diagnostics.json");
}

void DiagnosticsLogger::startSession(const QString& meetingID)
{
    post([this, meetingID] {
        writeEventsOfSessionBefore();
        beginSession(meetingID);
        append({QStringLiteral("lifecycle"), QJsonObject{{QStringLiteral("note"), QStringLiteral("session_start")}}});
    });
    setSampling(true);
}

void DiagnosticsLogger::endSession()
{
    post([this] {
        append({QStringLiteral("lifecycle"), QJsonObject{{QStringLiteral("note"), QStringLiteral("session_end")}}});
        flush();
        m_sessionOpen = false;
        m_continuedHolds = 0;
    });
    setSampling(false);
}

void DiagnosticsLogger::continueSession(const QString& meetingID)
{
    post([this, meetingID] {
        if (m_sessionOpen && m_meetingID == meetingID) {
            if (m_continuedHolds > 0)
                ++m_continuedHolds;
            return;
        }
        writeEventsOfSessionBefore();
        beginSession(meetingID);
        m_continuedHolds = 1;
        adoptEarlierFile(filePath());
        append({QStringLiteral("lifecycle"), QJsonObject{{QStringLiteral("note"), QStringLiteral("session_start")}}});
    });
    setSampling(true);
}

void DiagnosticsLogger::endContinuedSession(const QString& meetingID)
{
    post([this, meetingID] {
        // Another meeting's session began meanwhile (it wrote this one's events first), or the meeting's own.
        if (!m_sessionOpen || m_meetingID != meetingID || m_continuedHolds == 0)
            return;
        if (--m_continuedHolds > 0)
            return;
        append({QStringLiteral("lifecycle"), QJsonObject{{QStringLiteral("note"), QStringLiteral("session_end")}}});
        flush();
        m_sessionOpen = false;
        setSampling(false);
    });
}

void DiagnosticsLogger::writeEventsOfSessionBefore()
{
    // Before any session there is no meeting to write to.
    if (m_sessionStart && m_writtenEvents < m_events->size())
        flush();
}

void DiagnosticsLogger::beginSession(const QString& meetingID)
{
    m_meetingID = meetingID;
    m_sessionStart = QDateTime::currentDateTimeUtc();
    m_events->clear();
    m_cumulativeReceived = 0;
    m_cumulativeDropped = 0;
    m_writtenPath.clear();
    m_writtenEvents = 0;
    m_writtenBytes = -1;
    m_appendsToEarlier = false;
    m_sessionOpen = true;
    m_continuedHolds = 0;
    m_pressureLevel = MemoryPressure::Level::normal;
}

QString DiagnosticsLogger::filePath() const
{
    return AppPaths::dataRoot() + QStringLiteral("/Diagnostics/") + fileNameFor(m_meetingID);
}

void DiagnosticsLogger::logLifecycle(const QString& note)
{
    post([this, note] { append({QStringLiteral("lifecycle"), QJsonObject{{QStringLiteral("note"), note}}}); });
}

void DiagnosticsLogger::logTranscript(const QString& text, double start, double end)
{
    post([this, text, start, end] {
        append({QStringLiteral("transcript"), QJsonObject{{QStringLiteral("transcriptStart"), start},
                                                          {QStringLiteral("transcriptEnd"), end},
                                                          {QStringLiteral("transcriptText"), text}}});
    });
}

void DiagnosticsLogger::logDiarisation(const QString& speakerLabel, double start, double end)
{
    post([this, speakerLabel, start, end] {
        append({QStringLiteral("diarisation"), QJsonObject{{QStringLiteral("transcriptStart"), start},
                                                           {QStringLiteral("transcriptEnd"), end},
                                                           {QStringLiteral("speakerLabel"), speakerLabel}}});
    });
}

void DiagnosticsLogger::logAudioFrame(qint64 receivedSamples, qint64 missingSamples, double bufferFillRatio)
{
    post([this, receivedSamples, missingSamples, bufferFillRatio] {
        m_cumulativeReceived += receivedSamples;
        m_cumulativeDropped += missingSamples;
        append({QStringLiteral("audioFrame"), QJsonObject{{QStringLiteral("audioFramesReceived"), m_cumulativeReceived},
                                                          {QStringLiteral("audioFramesDropped"), m_cumulativeDropped},
                                                          {QStringLiteral("bufferFillRatio"), bufferFillRatio}}});
    });
}

void DiagnosticsLogger::append(Event event)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonObject object = event.fields;
    object.insert(QStringLiteral("kind"), event.kind);
    object.insert(QStringLiteral("timestamp"),
                  m_sessionStart ? static_cast<double>(m_sessionStart->msecsTo(now)) / 1000.0 : 0.0);
    object.insert(QStringLiteral("wallClock"), ReferenceDate::toIso8601(now));
    m_events->append(object);
    if (m_events->size() % flushEvery == 0)
        flush();
}

namespace {

constexpr QByteArrayView arrayOpening = "[\n";
constexpr QByteArrayView eventSeparator = ",\n";
constexpr QByteArrayView arrayClosing = "\n]\n";
// How an event object written by this logger ends (its closing brace at the line's start).
constexpr QByteArrayView eventEnd = "\n}";
// How far back from the end of a cut-off file its last complete event is looked for.
constexpr qint64 maxRepairedTailBytes = 4 * 1024 * 1024;

// One event, pretty-printed with its keys sorted (QJsonObject keeps them sorted), without a trailing line feed.
QByteArray encodeEvents(const QList<QJsonObject>& events, qsizetype from)
{
    QByteArray bytes;
    for (qsizetype i = from; i < events.size(); ++i) {
        if (i > from)
            bytes += eventSeparator;
        bytes += QJsonDocument(events[i]).toJson(QJsonDocument::Indented).chopped(1);
    }
    return bytes;
}

}  // namespace

// The file of an earlier session, taken as it is to be added to: one that ends its array is added to at its end; one
// an append cut off is cut back to its last complete event and closed again. One holding no complete event, or
// none at all, is written new.
void DiagnosticsLogger::adoptEarlierFile(const QString& path)
{
    QFile file(path);
    const qint64 size = file.size();
    if (size <= qint64(arrayOpening.size() + arrayClosing.size()) || !file.open(QIODevice::ReadWrite))
        return;
    const qint64 tailStart = std::max<qint64>(0, size - maxRepairedTailBytes);
    if (!file.seek(tailStart))
        return;
    const QByteArray tail = file.read(size - tailStart);
    qint64 end = size;
    if (!tail.endsWith(arrayClosing.toByteArray())) {
        const qsizetype lastEvent = tail.lastIndexOf(eventEnd.toByteArray());
        if (lastEvent < 0)
            return;
        end = tailStart + lastEvent + eventEnd.size();
        if (!file.resize(end) || !file.seek(end) || file.write(arrayClosing.toByteArray()) != arrayClosing.size()
            || !file.flush())
            return;
        end += arrayClosing.size();
    }
    m_writtenPath = path;
    m_writtenBytes = end;
    m_appendsToEarlier = true;
}

void DiagnosticsLogger::flush()
{
    const QString folder = AppPaths::dataRoot() + QStringLiteral("/Diagnostics");
    AppPaths::ensureFolder(folder);
    const QString path = folder + QLatin1Char('/') + fileNameFor(m_meetingID);
    if (path == m_writtenPath && m_writtenEvents == m_events->size())
        return;
    if (path == m_writtenPath && (m_writtenEvents > 0 || m_appendsToEarlier)) {
        if (appendToFile(path, m_writtenEvents))
            return;
        // The earlier sessions' events are never written over: the next flush tries again, unless the file is gone.
        if (m_appendsToEarlier && QFile::exists(path))
            return;
        m_appendsToEarlier = false;
    }
    try {
        const QByteArray bytes = arrayOpening.toByteArray() + encodeEvents(*m_events, 0) + arrayClosing.toByteArray();
        JsonFile::writeBytes(path, bytes);
        m_writtenPath = path;
        m_writtenEvents = m_events->size();
        m_writtenBytes = bytes.size();
    } catch (const Error& error) {
        m_writtenPath.clear();
        std::fprintf(stderr, "DiagnosticsLogger flush failed: %s\n", qPrintable(error.description()));
    }
}

bool DiagnosticsLogger::appendToFile(const QString& path, qsizetype from)
{
    QFile file(path);
    if (file.size() != m_writtenBytes || !file.open(QIODevice::ReadWrite) || !file.seek(m_writtenBytes - arrayClosing.size()))
        return false;  // changed behind our back: the caller rewrites it whole
    const QByteArray tail = eventSeparator.toByteArray() + encodeEvents(*m_events, from) + arrayClosing.toByteArray();
    const bool written = file.write(tail) == tail.size() && file.flush();
    m_writtenBytes = written ? file.pos() : -1;
    if (written)
        m_writtenEvents = m_events->size();
    else
        std::fprintf(stderr, "DiagnosticsLogger flush failed: %s\n", qPrintable(file.errorString()));
    return written;
}

void DiagnosticsLogger::sampleMemory()
{
    double residentMB = -1.0;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        bool ok = false;
        const qint64 pages = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
        if (ok)
            residentMB = static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
    }
    append({QStringLiteral("memory"), QJsonObject{{QStringLiteral("residentMemoryMB"), residentMB}}});
}

void DiagnosticsLogger::checkMemoryPressure()
{
    post([this] { updateMemoryPressure(); });
}

void DiagnosticsLogger::setMemoryPressureSource(MemoryPressure::Source source)
{
    post([this, source = std::move(source)] { m_pressureSource = source; });
}

void DiagnosticsLogger::updateMemoryPressure()
{
    const MemoryPressure::Reading reading = m_pressureSource ? m_pressureSource() : MemoryPressure::readSystem();
    const MemoryPressure::Level level = MemoryPressure::levelFor(reading);
    // Only a change is an event, as the system reports it.
    if (level == m_pressureLevel)
        return;
    m_pressureLevel = level;
    append({QStringLiteral("memory"), QJsonObject{{QStringLiteral("memoryPressureLevel"), MemoryPressure::levelName(level)},
                                                  {QStringLiteral("note"), QStringLiteral("pressure_change")}}});
}

ContinuedDiagnostics::ContinuedDiagnostics(QString meetingID) : m_meetingID(std::move(meetingID))
{
    DiagnosticsLogger::shared().continueSession(m_meetingID);
}

ContinuedDiagnostics::~ContinuedDiagnostics()
{
    DiagnosticsLogger::shared().endContinuedSession(m_meetingID);
}

void DiagnosticsCaptureFrameCounter::recordHandoff(const QByteArray& chunk)
{
    recordHandoff(chunk.size(), QDateTime::currentDateTimeUtc());
}

void DiagnosticsCaptureFrameCounter::recordHandoff(qsizetype byteCount, const QDateTime& now)
{
    const qint64 samples = byteCount / 2;
    qint64 missing = 0;
    {
        std::lock_guard lock(m_lock);
        if (!m_stretch) {
            m_stretch = Stretch{now};
        } else {
            m_stretch->deliveredSamples += samples;
            const auto expected =
                static_cast<qint64>(static_cast<double>(m_stretch->startedAt.msecsTo(now)) / 1000.0 * 16000.0);
            missing = std::max<qint64>(0, expected - m_stretch->deliveredSamples - m_stretch->reportedSamples);
            m_stretch->reportedSamples += missing;
        }
    }
    const double ratio = std::min(1.0, static_cast<double>(byteCount) / 8000.0);
    DiagnosticsLogger::shared().logAudioFrame(samples, missing, ratio);
}

void DiagnosticsCaptureFrameCounter::reset()
{
    std::lock_guard lock(m_lock);
    m_stretch.reset();
}

}  // namespace vesk
