#include "notes/views/FloatingNotePanelController.h"

#include "notes/NoteCaptureSession.h"
#include "notes/views/FloatingNotePanelView.h"
#include "notes/views/NotePanelTexts.h"
#include "platform/DesktopWindows.h"
#include "platform/ScreenPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace vesk {

NotePanelWindow::NotePanelWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QString::fromUtf8(NotePanelTexts::title));
    setFixedWidth(FloatingNotePanelView::panelWidth);
    setMinimumHeight(FloatingNotePanelView::panelHeight);
    resize(FloatingNotePanelView::panelWidth, FloatingNotePanelView::panelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

bool NotePanelWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A message under the text (a failed save, a stalled microphone) makes the panel taller, never its rows
    // shorter: Save and the whole message stay visible.
    if (event->type() == QEvent::LayoutRequest)
        fitContent();
    return handled;
}

void NotePanelWindow::fitContent()
{
    const int width = FloatingNotePanelView::panelWidth;
    int height = std::max(FloatingNotePanelView::panelHeight,
                          layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                        : layout()->totalSizeHint().height());
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shownOn) {
        resize(width, height);
        return;
    }
    const QRect free = shownOn->availableGeometry();
    height = std::min(height, free.height());
    resize(width, height);
    // Growing must not push the bottom, with Save, off the screen.
    QPoint origin = pos();
    origin.setY(std::clamp(origin.y(), free.top(), free.bottom() + 1 - height));
    origin.setX(std::clamp(origin.x(), free.left(), free.right() + 1 - width));
    if (origin != pos())
        move(origin);
}

void NotePanelWindow::closeEvent(QCloseEvent* event)
{
    emit closeRequested();
    event->accept();
}

void NotePanelWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        emit moved(pos());
}

void NotePanelWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

FloatingNotePanelController::FloatingNotePanelController(NoteCaptureSession& note, NoteMeetingSession& meeting,
                                                         DesktopWindows& desktop, QObject* parent)
    : QObject(parent), m_note(&note), m_meeting(meeting), m_desktop(desktop)
{
}

FloatingNotePanelController::~FloatingNotePanelController()
{
    delete m_panel;
}

void FloatingNotePanelController::makePanel()
{
    m_panel = new NotePanelWindow;
    connect(m_panel, &NotePanelWindow::closeRequested, this, &FloatingNotePanelController::windowWillClose);
    connect(m_panel, &NotePanelWindow::moved, this, [this](QPoint origin) { m_savedOrigin = origin; });
}

QPoint FloatingNotePanelController::initialOrigin() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect free = screen->availableGeometry();
    const QSize size(FloatingNotePanelView::panelWidth, FloatingNotePanelView::panelHeight);
    const int right = free.x() + free.width() - size.width() - rightMargin;
    const QPoint topRight(right, free.y() + topMargin);
    // The window the note was asked from (the Notes section with its "New Note", the tray's popover) stays in view:
    // where the top-right corner would cover it, another corner of the screen that covers it less is taken.
    const QWidget* asking = QApplication::activeWindow();
    if (!asking || asking == m_panel)
        return topRight;
    const int left = free.x() + rightMargin;
    const int bottom = free.y() + free.height() - size.height() - rightMargin;
    const QList<QRect> corners{QRect(topRight, size), QRect(QPoint(right, bottom), size),
                               QRect(QPoint(left, free.y() + topMargin), size), QRect(QPoint(left, bottom), size)};
    return ScreenPlacement::leastCovering(corners, asking->frameGeometry()).topLeft();
}

void FloatingNotePanelController::show()
{
    if (!m_note)
        return;
    if (!m_panel)
        makePanel();
    // A new view on every showing, so it starts from the session's state and takes the focus afresh.
    delete m_view;
    m_view = new FloatingNotePanelView(*m_note, m_meeting, m_panel);
    m_view->setRoundedCorners(m_desktop.isCompositing());
    m_panel->layout()->addWidget(m_view);
    m_panel->move(m_savedOrigin.value_or(initialOrigin()));
    m_panel->fitContent();
    if (!m_panel->isVisible()) {
        m_panel->winId();
        m_desktop.markForAllDesktops(m_panel->windowHandle());
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_view->focusEditor();
}

void FloatingNotePanelController::hide()
{
    if (!m_panel)
        return;
    if (m_panel->isVisible())
        m_savedOrigin = m_panel->pos();
    m_panel->hide();
}

void FloatingNotePanelController::windowWillClose()
{
    if (m_panel && m_panel->isVisible())
        m_savedOrigin = m_panel->pos();
    if (m_note)
        m_note->closePanel();
}

}  // namespace vesk
