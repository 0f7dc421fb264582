#pragma once

#include "core/Clock.h"
#include "screenrecording/ScreenRecordingClickEvent.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <mutex>
#include <optional>

namespace vesk {

class PointerClickMonitor;

// Collects the clicks of one take from the desktop's click monitor, relative to the recorded display, on the
// recorded time line: clicks while paused are dropped and the time of later ones leaves the pause out.
class ScreenRecordingClickCapture : public QObject {
    Q_OBJECT
public:
    // Without a monitor the capture runs and records nothing.
    explicit ScreenRecordingClickCapture(PointerClickMonitor* monitor, QObject* parent = nullptr);

    // Begins a new capture for the display at `frame` (virtual-desktop pixels); drops an earlier capture's clicks.
    void start(const QRect& frame);
    // Ends the capture and hands over its clicks; an empty list when nothing ran.
    QList<ScreenRecordingClickEvent> stop();
    bool isRunning() const;
    void pause();
    void resume();
    // A click at `position` on the virtual desktop (the monitor's signal lands here).
    void record(QPoint position);

    // Writes {"clicks":[{"tMs":..,"x":..,"y":..},...]} atomically; throws Error when it cannot.
    static void writeClicks(const QList<ScreenRecordingClickEvent>& events, const QString& path);

private:

    QPointer<PointerClickMonitor> m_monitor;
    mutable std::mutex m_lock;
    QList<ScreenRecordingClickEvent> m_events;
    std::optional<Clock::Duration> m_startedAt;
    std::optional<Clock::Duration> m_pausedAt;
    Clock::Duration m_pausedTotal{0};
    QRect m_captureFrame;
};

}  // namespace vesk
