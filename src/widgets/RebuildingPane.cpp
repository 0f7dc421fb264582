#include "widgets/RebuildingPane.h"

#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

RebuildingPane::RebuildingPane(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
}

void RebuildingPane::rebuildNow()
{
    m_rebuildQueued = false;
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    build(content, layout);
    if (m_content) {
        // The layout hands the replaced item back to its caller.
        delete this->layout()->replaceWidget(m_content, content);
        m_content->hide();
        m_content->deleteLater();
    } else {
        // First in the pane: a subclass may keep widgets of its own below the rebuilt content.
        static_cast<QVBoxLayout*>(this->layout())->insertWidget(0, content);
    }
    m_content = content;
}

void RebuildingPane::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildQueued)
            rebuildNow();
    });
}

void RebuildingPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_content)
        rebuildNow();
}

}  // namespace vesk
