#include "app/mainwindow/SidebarRowView.h"

#include "widgets/PaneStyle.h"
#include "widgets/DrawnSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace vesk {

namespace {

constexpr int kIconSize = 16;

}  // namespace

SidebarRowView::SidebarRowView(MainWindowSection section, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    auto* icon = new QLabel(this);
    icon->setPixmap(MainWindowSections::icon(section).pixmap(kIconSize, kIconSize));
    row->addWidget(icon);
    auto* title = new QLabel(MainWindowSections::title(section), this);
    title->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(title);
    row->addStretch(1);
    m_dot = new QLabel(this);
    m_dot->setObjectName(QStringLiteral("dot"));
    m_dot->hide();
    row->addWidget(m_dot);
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("badge"));
    m_badge->setFont(PaneStyle::font(PaneStyle::Text::caption2));
    m_badge->setStyleSheet(QStringLiteral("QLabel#badge { background-color: rgba(127,127,127,51); border-radius: 7px;"
                                          " padding: 2px 6px; }"));
    m_badge->hide();
    row->addWidget(m_badge);
}

void SidebarRowView::setAccessory(const MainWindowRules::SidebarAccessory& accessory)
{
    if (accessory == m_accessory)
        return;
    m_accessory = accessory;
    using Kind = MainWindowRules::SidebarAccessory::Kind;
    m_dot->setVisible(accessory.kind == Kind::dot);
    m_badge->setVisible(accessory.kind == Kind::badge);
    if (accessory.kind == Kind::dot) {
        const QColor colour = PaneStyle::colour(accessory.tint, palette());
        m_dot->setPixmap(drawnSymbol(dotDiameter, [colour](QPainter& painter) {
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(0, 0, dotDiameter, dotDiameter));
        }));
    }
    m_badge->setText(accessory.kind == Kind::badge ? QString::number(accessory.count) : QString());
}

QString SidebarRowView::badgeText() const
{
    return m_badge->isHidden() ? QString() : m_badge->text();
}

}  // namespace vesk
