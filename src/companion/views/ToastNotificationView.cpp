#include "companion/views/ToastNotificationView.h"

#include "widgets/DrawnSymbol.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace vesk {

namespace {

constexpr qreal cornerRadius = 12;
constexpr qreal hairline = 0.5;
constexpr int iconDrop = 1;
constexpr int closePadding = 4;
constexpr int starSize = 16;
const QChar ellipsis(0x2026);

QFont pixelFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The text width inside the card: the padding, the icon, the close button and their spacing taken off.
int bodyWidth()
{
    constexpr int closeWidth = ToastNotificationView::closeSymbolSize + 2 * closePadding;
    return ToastNotificationView::cardWidth - 2 * ToastNotificationView::padding - ToastNotificationView::iconSize
           - 2 * ToastNotificationView::headerSpacing - closeWidth;
}

// The four-pointed star that stands in for a missing program icon.
QPixmap fourPointedStar(const QColor& colour)
{
    return drawnSymbol(ToastNotificationView::iconSize, [&](QPainter& painter) {
        const qreal centre = ToastNotificationView::iconSize / 2.0;
        const qreal outer = starSize / 2.0;
        const qreal inner = outer * 0.28;
        QPainterPath star;
        for (int point = 0; point < 8; ++point) {
            const qreal radius = point % 2 == 0 ? outer : inner;
            const qreal angle = M_PI / 4 * point - M_PI / 2;
            const QPointF p(centre + radius * std::cos(angle), centre + radius * std::sin(angle));
            if (point == 0)
                star.moveTo(p);
            else
                star.lineTo(p);
        }
        star.closeSubpath();
        painter.setBrush(colour);
        painter.drawPath(star);
    });
}

QPixmap roundedIcon(const QIcon& icon)
{
    return drawnSymbol(ToastNotificationView::iconSize, [&](QPainter& painter) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, ToastNotificationView::iconSize, ToastNotificationView::iconSize),
                            ToastNotificationView::iconCornerRadius, ToastNotificationView::iconCornerRadius);
        painter.setClipPath(clip);
        icon.paint(&painter, QRect(0, 0, ToastNotificationView::iconSize, ToastNotificationView::iconSize));
    });
}

QPixmap closeSymbol(const QColor& colour)
{
    return drawnSymbol(ToastNotificationView::closeSymbolSize, [&](QPainter& painter) {
        const qreal size = ToastNotificationView::closeSymbolSize;
        painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(2, 2), QPointF(size - 2, size - 2));
        painter.drawLine(QPointF(2, size - 2), QPointF(size - 2, 2));
    });
}

QPushButton* actionButton(const QString& title, bool prominent, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setDefault(prominent);
    button->setFont(pixelFont(ToastNotificationView::bodyPixelSize, prominent ? QFont::DemiBold : QFont::Normal));
    return button;
}

}  // namespace

ToastNotificationView::ToastNotificationView(const Content& content, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    setFixedWidth(cardWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    auto* icon = new QLabel(this);
    icon->setFixedSize(iconSize, iconSize);
    icon->setAccessibleName(QString());
    const QIcon appIcon = QApplication::windowIcon();
    m_showsApplicationIcon = !appIcon.isNull();
    icon->setPixmap(m_showsApplicationIcon ? roundedIcon(appIcon) : fourPointedStar(palette().color(QPalette::WindowText)));

    m_title = new QLabel(content.title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(pixelFont(titlePixelSize, QFont::DemiBold));
    m_body = new QLabel(this);
    m_body->setTextFormat(Qt::PlainText);
    m_body->setFont(pixelFont(bodyPixelSize, QFont::Normal));
    m_body->setText(cutToLines(content.bodyText, m_body->font(), bodyWidth(), bodyMaximumLines));
    QPalette bodyPalette = m_body->palette();
    bodyPalette.setColor(QPalette::WindowText, secondary);
    m_body->setPalette(bodyPalette);

    m_close = new QToolButton(this);
    m_close->setIcon(QIcon(closeSymbol(secondary)));
    m_close->setIconSize(QSize(closeSymbolSize, closeSymbolSize));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Dismiss"));
    m_close->setAccessibleName(QStringLiteral("Dismiss"));
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setFixedSize(closeSymbolSize + 2 * closePadding, closeSymbolSize + 2 * closePadding);
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: %1px; }").arg(closePadding));
    connect(m_close, &QToolButton::clicked, this, &ToastNotificationView::dismissRequested);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(lineSpacing);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_body);

    auto* header = new QHBoxLayout;
    header->setSpacing(headerSpacing);
    header->setContentsMargins(0, 0, 0, 0);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, iconDrop, 0, 0);
    iconColumn->addWidget(icon);
    iconColumn->addStretch();
    header->addLayout(iconColumn);
    header->addLayout(texts, 1);
    header->addWidget(m_close, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(rowSpacing);
    column->setContentsMargins(padding, padding, padding, padding);
    column->addLayout(header);

    if (content.primaryActionTitle || content.secondaryActionTitle) {
        auto* actions = new QHBoxLayout;
        actions->setSpacing(buttonSpacing);
        actions->setContentsMargins(0, 0, 0, 0);
        if (content.primaryActionTitle) {
            m_primary = actionButton(*content.primaryActionTitle, true, this);
            connect(m_primary, &QPushButton::clicked, this, &ToastNotificationView::primaryActionTriggered);
            actions->addWidget(m_primary);
        }
        if (content.secondaryActionTitle) {
            m_secondary = actionButton(*content.secondaryActionTitle, false, this);
            connect(m_secondary, &QPushButton::clicked, this, &ToastNotificationView::secondaryActionTriggered);
            actions->addWidget(m_secondary);
        }
        actions->addStretch();
        column->addLayout(actions);
    }
    adjustSize();
}

QString ToastNotificationView::shownBodyText() const
{
    return m_body->text();
}

QString ToastNotificationView::cutToLines(const QString& text, const QFont& font, int width, int lines)
{
    QStringList laidOut;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            laidOut << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    if (laidOut.size() > lines) {
        laidOut.resize(lines);
        laidOut.last() = QFontMetrics(font).elidedText(laidOut.last() + ellipsis, Qt::ElideRight, width);
    }
    return laidOut.join(QLatin1Char('\n'));
}

void ToastNotificationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(hairline, hairline, -hairline, -hairline);
    painter.setBrush(palette().color(QPalette::Window));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.15F);
    painter.setPen(QPen(border, hairline));
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);
}

}  // namespace vesk
