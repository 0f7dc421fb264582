#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QWidget>

class QVariantAnimation;

namespace vesk {

// A small round status dot in a colour its owner chooses. While pulsing it swells and fades over one pulse and
// comes back over the next, for as long as it pulses; at rest it is drawn whole.
class PulsingDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 10;
    static constexpr int pulseMilliseconds = 900;
    static constexpr qreal pulseScale = 1.15;
    static constexpr qreal pulseOpacity = 0.55;

    // `easing` shapes each swell and return.
    explicit PulsingDot(QEasingCurve::Type easing, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }
    void setPulsing(bool pulsing);
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    QVariantAnimation* m_pulse;
};

}  // namespace vesk
