#include "widgets/FloatingPanel.h"

#include "platform/DesktopWindows.h"

#include <QPainter>
#include <QWindow>

namespace vesk {

namespace {

DesktopWindows* panelDesktopWindows = nullptr;

}  // namespace

void FloatingPanel::setDesktopWindows(DesktopWindows* windows)
{
    panelDesktopWindows = windows;
}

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
        setComposited(!panelDesktopWindows || panelDesktopWindows->isCompositing());
        winId();
        if (panelDesktopWindows)
            panelDesktopWindows->markForAllDesktops(windowHandle());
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
        if (panelDesktopWindows)
            panelDesktopWindows->requestAllDesktops(windowHandle());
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

void FloatingPanel::setComposited(bool composited)
{
    if (composited == m_composited)
        return;
    m_composited = composited;
    update();
}

void FloatingPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_composited) {
        painter.setBrush(m_background);
        painter.drawRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        return;
    }
    // Nothing blends the window with what lies behind it: every pixel is drawn opaque, in a square shape, since a
    // transparent one would show black. A translucent fill is blended here over the window colour instead, and a
    // panel with no fill of its own (its content draws the shape) gets the window colour behind that content.
    const QColor base = palette().color(QPalette::Window);
    const double alpha = m_background.alphaF();
    const auto blend = [&](double over, double under) { return over * alpha + under * (1 - alpha); };
    painter.fillRect(rect(), QColor::fromRgbF(float(blend(m_background.redF(), base.redF())),
                                              float(blend(m_background.greenF(), base.greenF())),
                                              float(blend(m_background.blueF(), base.blueF()))));
}

}  // namespace vesk
