#include "screenrecording/ScreenRecordingClickCapture.h"

#include "core/JsonFile.h"
#include "platform/PointerClickMonitor.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace vesk {

ScreenRecordingClickCapture::ScreenRecordingClickCapture(PointerClickMonitor* monitor, QObject* parent)
    : QObject(parent), m_monitor(monitor)
{
    if (m_monitor)
        connect(m_monitor, &PointerClickMonitor::clicked, this, &ScreenRecordingClickCapture::record);
}

void ScreenRecordingClickCapture::start(const QRect& frame)
{
    stop();
    {
        std::lock_guard lock(m_lock);
        m_events.clear();
        m_startedAt = Clock::shared().now();
        m_pausedAt.reset();
        m_pausedTotal = Clock::Duration{0};
        m_captureFrame = frame;
    }
    if (m_monitor)
        m_monitor->start();
}

QList<ScreenRecordingClickEvent> ScreenRecordingClickCapture::stop()
{
    const bool wasRunning = isRunning();
    if (wasRunning && m_monitor)
        m_monitor->stop();
    std::lock_guard lock(m_lock);
    QList<ScreenRecordingClickEvent> events;
    events.swap(m_events);
    m_startedAt.reset();
    m_pausedAt.reset();
    return events;
}

bool ScreenRecordingClickCapture::isRunning() const
{
    std::lock_guard lock(m_lock);
    return m_startedAt.has_value();
}

void ScreenRecordingClickCapture::pause()
{
    std::lock_guard lock(m_lock);
    if (m_startedAt && !m_pausedAt)
        m_pausedAt = Clock::shared().now();
}

void ScreenRecordingClickCapture::resume()
{
    std::lock_guard lock(m_lock);
    if (m_startedAt && m_pausedAt) {
        m_pausedTotal += Clock::shared().now() - *m_pausedAt;
        m_pausedAt.reset();
    }
}

void ScreenRecordingClickCapture::record(QPoint position)
{
    std::lock_guard lock(m_lock);
    // Nothing is on the video while paused, so nothing is recorded.
    if (!m_startedAt || m_pausedAt)
        return;
    const QRect f = m_captureFrame;
    if (f.width() <= 0 || f.height() <= 0)
        return;
    ScreenRecordingClickEvent event;
    event.x = std::clamp(double(position.x() - f.x()) / double(f.width()), 0.0, 1.0);
    event.y = std::clamp(double(position.y() - f.y()) / double(f.height()), 0.0, 1.0);
    event.tMs = double((Clock::shared().now() - *m_startedAt - m_pausedTotal).count());
    m_events.append(event);
}

void ScreenRecordingClickCapture::writeClicks(const QList<ScreenRecordingClickEvent>& events, const QString& path)
{
    QJsonArray clicks;
    for (const ScreenRecordingClickEvent& event : events)
        clicks.append(QJsonObject{{QStringLiteral("tMs"), event.tMs}, {QStringLiteral("x"), event.x}, {QStringLiteral("y"), event.y}});
    JsonFile::write(path, QJsonDocument(QJsonObject{{QStringLiteral("clicks"), clicks}}), QJsonDocument::Indented);
}

}  // namespace vesk
