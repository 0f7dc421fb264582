#include "dictation/views/DictationHistoryRowView.h"

#include "dictation/views/DictationHistoryTexts.h"
#include "widgets/DrawnSymbol.h"
#include "dictation/views/TextStyle.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

QLabel* secondaryLabel(QWidget* parent, TextStyle style)
{
    auto* label = new QLabel(parent);
    label->setFont(fontFor(style));
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColour(palette));
    label->setPalette(palette);
    return label;
}

// A filled circle with a check mark, in `colour`.
QPixmap checkmarkCircle(const QColor& colour, int size)
{
    return drawnSymbol(size, [&](QPainter& painter) {
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
        painter.setPen(QPen(Qt::white, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const QPointF points[] = {{size * 0.28, size * 0.52}, {size * 0.44, size * 0.68}, {size * 0.72, size * 0.34}};
        painter.drawPolyline(points, 3);
    });
}

}  // namespace

DictationHistoryRowView::DictationHistoryRowView(const DictationHistoryRow& row, QWidget* parent)
    : QWidget(parent), m_row(row)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    column->setSpacing(spacing);

    m_text = new QLabel(this);
    m_text->setFont(fontFor(TextStyle::body));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setMaximumHeight(linesHeight(m_text->font(), maximumTextLines));
    column->addWidget(m_text);

    auto* details = new QHBoxLayout;
    details->setSpacing(detailSpacing);
    m_time = secondaryLabel(this, TextStyle::caption2);
    m_delivery = secondaryLabel(this, TextStyle::caption2);
    m_syncIcon = new QLabel(this);
    m_sync = new QLabel(this);
    m_sync->setFont(fontFor(TextStyle::caption2));
    m_sync->setTextFormat(Qt::PlainText);
    m_copy = new QToolButton(this);
    m_copy->setText(DictationHistoryTexts::copyTitle());
    m_copy->setFont(fontFor(TextStyle::caption));
    m_copy->setAutoRaise(true);
    connect(m_copy, &QToolButton::clicked, this, &DictationHistoryRowView::copyText);

    auto* badge = new QHBoxLayout;
    badge->setSpacing(2);
    badge->addWidget(m_syncIcon);
    badge->addWidget(m_sync);
    details->addWidget(m_time, 0, Qt::AlignVCenter);
    details->addWidget(m_delivery, 0, Qt::AlignVCenter);
    details->addLayout(badge);
    details->addStretch(1);
    details->addWidget(m_copy, 0, Qt::AlignVCenter);
    column->addLayout(details);

    refresh();
}

void DictationHistoryRowView::setRow(const DictationHistoryRow& row)
{
    if (row == m_row)
        return;
    m_row = row;
    refresh();
}

void DictationHistoryRowView::copyText() const
{
    QGuiApplication::clipboard()->setText(m_row.text, QClipboard::Clipboard);
}

void DictationHistoryRowView::refresh()
{
    m_text->setText(m_row.text);
    m_time->setText(DictationHistoryTexts::timeOfDay(m_row.createdAt, QLocale()));
    m_delivery->setText(DictationHistoryTexts::deliveryBadge(m_row.delivery));
    const auto badge = DictationHistoryTexts::syncBadge(m_row.syncStatus);
    m_sync->setVisible(badge.has_value());
    m_syncIcon->setVisible(badge && badge->withCheckmark);
    if (!badge)
        return;
    m_sync->setText(badge->text);
    QPalette palette = m_sync->palette();
    palette.setColor(QPalette::WindowText, badge->colour);
    m_sync->setPalette(palette);
    if (badge->withCheckmark)
        m_syncIcon->setPixmap(checkmarkCircle(badge->colour, QFontMetrics(m_sync->font()).height()));
}

}  // namespace vesk
