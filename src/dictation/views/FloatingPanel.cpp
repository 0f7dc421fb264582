#include "dictation/views/FloatingPanel.h"

#include "platform/DesktopWindows.h"

#include <QPainter>
#include <QWindow>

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
    // The window manager reads the desktop and sticky state when it takes the window on, and drops them when the
    // window is withdrawn, possibly only after they were set again here; so it is asked once more when the window
    // is on screen, which means the manager has it.
    if (!isVisible()) {
        winId();
        DesktopWindows::shared().markForAllDesktops(windowHandle());
        if (!m_awaitingExposure && windowHandle())
            windowHandle()->installEventFilter(this);
        m_awaitingExposure = true;
    }
    show();
    raise();
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && m_awaitingExposure && windowHandle()->isExposed()) {
        m_awaitingExposure = false;
        windowHandle()->removeEventFilter(this);
        DesktopWindows::shared().requestAllDesktops(windowHandle());
    }
    return QWidget::eventFilter(watched, event);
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
