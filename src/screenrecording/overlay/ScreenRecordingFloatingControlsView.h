#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;

namespace vesk {

class PulsingDot;

// The floating bar of a running take: status dot, elapsed time, Pause or Resume, and Stop. Its buttons only
// report; the overlay hands them on to the session. The bar can be dragged by its background.
class ScreenRecordingFloatingControlsView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 12;

    explicit ScreenRecordingFloatingControlsView(QWidget* parent = nullptr);

    void setElapsedSeconds(int seconds);
    void setPaused(bool paused);
    int elapsedSeconds() const { return m_elapsedSeconds; }
    bool isPaused() const { return m_isPaused; }

    // "mm:ss", minutes not wrapped into hours (3,725 s is "62:05").
    static QString timeText(int seconds);

    // Red and pulsing while the take records, a steady orange while paused.
    PulsingDot* statusDot() const { return m_dot; }
    QLabel* timeLabel() const { return m_time; }
    QToolButton* pauseResumeButton() const { return m_pauseResume; }
    QToolButton* stopButton() const { return m_stop; }

signals:
    void pauseResumeClicked();
    void stopClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshPauseResume();

    int m_elapsedSeconds = 0;
    bool m_isPaused = false;
    PulsingDot* m_dot;
    QLabel* m_time;
    QToolButton* m_pauseResume;
    QToolButton* m_stop;
    std::optional<QPoint> m_dragOffset;
};

}  // namespace vesk
