#include "widgets/PagePicker.h"

#include <QWheelEvent>

namespace vesk {

PagePicker::PagePicker(QWidget* parent) : QComboBox(parent)
{
    // A combo box takes the focus from the wheel by default, which would make the first turn over it choose.
    setFocusPolicy(Qt::StrongFocus);
}

void PagePicker::wheelEvent(QWheelEvent* event)
{
    if (hasFocus()) {
        QComboBox::wheelEvent(event);
        return;
    }
    // Ignored, the event goes on to the scroll area that holds the page.
    event->ignore();
}

}  // namespace vesk
