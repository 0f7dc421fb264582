#include "screenrecording/overlay/OverlayPanel.h"

#include <QVBoxLayout>

namespace vesk {

OverlayPanel::OverlayPanel(QWidget* content, Input input) : m_content(content)
{
    setBackground(Qt::transparent, 0);
    // A window manager's frame around the panel would take the clicks the panel lets through, so such a panel
    // is left unmanaged: nothing but its own shape, which takes no input.
    if (input == Input::passedThrough)
        setWindowFlags(windowFlags() | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void OverlayPanel::place(const QRect& geometry, const QRegion& shape)
{
    setFixedSize(geometry.size());
    move(geometry.topLeft());
    setMask(shape);
}

}  // namespace vesk
