#include "app/tray/MenuBarPopover.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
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
    const int maxX = std::max(available.left(), available.left() + available.width() - size.width());
    const int maxY = std::max(available.top(), available.top() + available.height() - size.height());
    return {std::clamp(origin.x(), available.left(), maxX), std::clamp(origin.y(), available.top(), maxY)};
}

void MenuBarPopover::open(QWidget* content, const QRect& iconGeometry)
{
    delete m_content.data();
    m_content = content;
    m_iconGeometry = iconGeometry;
    layout()->addWidget(content);
    layout()->activate();
    const QSize size = popoverSize(sizeHint());
    resize(size);
    const QPoint pointer = QCursor::pos();
    const QScreen* screen = iconGeometry.isValid() ? QGuiApplication::screenAt(iconGeometry.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    move(popoverOrigin(iconGeometry, size, available, pointer));
    show();
    raise();
    activateWindow();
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
