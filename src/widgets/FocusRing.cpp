#include "widgets/FocusRing.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

FocusRing* FocusRing::attach(QWidget* control)
{
    if (auto* existing = control->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    if (control->focusPolicy() == Qt::NoFocus)
        control->setFocusPolicy(Qt::StrongFocus);
    return new FocusRing(control);
}

FocusRing::FocusRing(QWidget* control) : QWidget(control)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    control->installEventFilter(this);
    hide();
}

bool FocusRing::isShown() const
{
    const QWidget* control = parentWidget();
    // Qt marks the window when the keyboard moves the focus, and clears the mark at the next click.
    return control->hasFocus() && !m_pointerFocus && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::MouseButtonPress:
            // A click on the control shows no ring, even where the keyboard had put the focus before.
            m_pointerFocus = true;
            setVisible(false);
            break;
        case QEvent::FocusIn:
            m_pointerFocus = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
            [[fallthrough]];
        case QEvent::FocusOut:
        case QEvent::ChildAdded:
            // Above the control's own children, where it shows.
            setVisible(isShown());
            raise();
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    if (!isShown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double inset = width / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.drawPath(path);
}

}  // namespace vesk
