#pragma once

#include "widgets/FloatingPanel.h"

#include <QRegion>

namespace vesk {

// One window of the recording overlay: a floating panel holding one view that fills it, cut to `shape` so that
// the window is only where the view draws (without a compositor a transparent pixel is not see-through).
class OverlayPanel : public FloatingPanel {
    Q_OBJECT
public:
    enum class Input { taken, passedThrough };

    OverlayPanel(QWidget* content, Input input);

    QWidget* content() const { return m_content; }
    // Places the panel and cuts it to `shape` (in the panel's own pixels).
    void place(const QRect& geometry, const QRegion& shape);

private:
    QWidget* m_content;
};

}  // namespace vesk
