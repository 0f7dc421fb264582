#include "dictation/views/FloatingPanel.h"

#include "dictation/views/WindowOnAllDesktops.h"

#include <QPainter>

namespace vesk {

FloatingPanel::FloatingPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void FloatingPanel::present()
{
    // The window manager reads the desktop and sticky state when the window is mapped and may drop them when it
    // is withdrawn, so they are set again before every mapping.
    if (!isVisible())
        showOnAllDesktops(this);
    show();
    raise();
}

void FloatingPanel::withdraw()
{
    hide();
}

void FloatingPanel::setBackground(const QColor& colour, qreal cornerRadius)
{
    m_background = colour;
    m_cornerRadius = cornerRadius;
    update();
}

void FloatingPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
}

}  // namespace vesk
