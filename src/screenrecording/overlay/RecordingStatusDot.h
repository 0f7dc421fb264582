#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace vesk {

// The controls' status: a red dot that pulses while recording, a steady orange one while paused.
class RecordingStatusDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 10;
    static constexpr double pulseScale = 1.15;
    static constexpr double pulseOpacity = 0.55;
    static constexpr int pulseMs = 900;

    explicit RecordingStatusDot(QWidget* parent = nullptr);

    void setPaused(bool paused);
    bool isPaused() const { return m_isPaused; }
    // True while the dot pulses (recording), false while paused.
    bool pulsing() const { return m_pulsing; }
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isPaused = false;
    bool m_pulsing = false;
    double m_phase = 0.0;  // 0 = at rest, 1 = fully swollen and faded
    QVariantAnimation* m_pulse = nullptr;
};

}  // namespace vesk
