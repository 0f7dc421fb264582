#pragma once

#include "dictation/views/ListeningLevelMeter.h"

#include <QWidget>

namespace vesk {

// The listening pill's five-bar level meter. The dictation service feeds it every microphone peak while it
// listens (on the GUI thread).
class DictationListeningWaveformView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal barWidth = 3.0;
    static constexpr qreal barPitch = 5.0;
    static constexpr qreal minimumBarHeight = 3.0;
    static constexpr qreal barCornerRadius = 1.2;
    static constexpr double fillAlpha = 0.95;

    explicit DictationListeningWaveformView(QWidget* parent = nullptr);

    void updateLevel(float level);
    void reset();
    const ListeningLevelMeter& meter() const { return m_meter; }
    // The bars' rectangles in this view, left to right.
    QList<QRectF> barRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ListeningLevelMeter m_meter;
};

}  // namespace vesk
