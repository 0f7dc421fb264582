#include "app/tray/MenuBarPopover.h"

#include "platform/ScreenPlacement.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vesk {

MenuBarPopover::MenuBarPopover(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
}

QSize MenuBarPopover::popoverSize(const QSize& fitting)
{
    return fitting.expandedTo(QSize(minimumWidth, minimumHeight));
}

QPoint MenuBarPopover::popoverOrigin(const QRect& iconGeometry, const QSize& size, const QRect& available,
                                     const QPoint& pointer)
{
    QPoint origin;
    if (iconGeometry.isValid() && !iconGeometry.isEmpty()) {
        const int x = iconGeometry.center().x() - size.width() / 2;
        const bool below = iconGeometry.center().y() < available.center().y();
        const int y = below ? iconGeometry.bottom() + 1 + iconGap : iconGeometry.top() - iconGap - size.height();
        origin = {x, y};
    } else {
        origin = {pointer.x() - size.width() / 2, pointer.y() + iconGap};
    }
    return ScreenPlacement::fitted(QRect(origin, size), available).topLeft();
}

void MenuBarPopover::open(QWidget* content, const QRect& iconGeometry)
{
    delete m_content.data();
    m_content = content;
    m_iconGeometry = iconGeometry;
    m_pointer = QCursor::pos();
    layout()->addWidget(content);
    content->ensurePolished();
    layout()->activate();
    fitToContent();
    show();
    raise();
    activateWindow();
}

void MenuBarPopover::fitToContent()
{
    const QPoint anchor = m_iconGeometry.isValid() && !m_iconGeometry.isEmpty() ? m_iconGeometry.center() : m_pointer;
    const QRect available = ScreenPlacement::availableGeometryAt(anchor);
    const QSize wanted = popoverSize(sizeHint());
    const QSize size = available.isEmpty() ? wanted : wanted.boundedTo(available.size());
    const QRect placed(popoverOrigin(m_iconGeometry, size, available, m_pointer), size);
    if (placed != geometry())
        setGeometry(placed);
}

bool MenuBarPopover::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Rows of the content come and go while the popover is open (a meeting starts, a notice appears).
    if (event->type() == QEvent::LayoutRequest && m_content)
        fitToContent();
    return handled;
}

void MenuBarPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit closed();
}

void MenuBarPopover::mousePressEvent(QMouseEvent* event)
{
    // A press on the tray icon closes the popover and must not reach the icon as well, where it would open it again.
    setAttribute(Qt::WA_NoMouseReplay, m_iconGeometry.contains(event->globalPosition().toPoint()));
    QWidget::mousePressEvent(event);
}

}  // namespace vesk
