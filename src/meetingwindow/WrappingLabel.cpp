#include "meetingwindow/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The narrowest the label lets a layout make it: a few characters, so that a narrow window still shows words.
constexpr int minimumCharacters = 4;

}  // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingLabel::setMaximumLines(int lines)
{
    m_maximumLines = std::max(0, lines);
    updateGeometry();
    update();
}

QString WrappingLabel::layoutText() const
{
    // Line breaks in the text are kept; a text layout wants them as line separators.
    return QString(text()).replace(QLatin1Char('\n'), QChar::LineSeparator);
}

int WrappingLabel::frameWidth() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

int WrappingLabel::frameHeight() const
{
    const QMargins margins = contentsMargins();
    return margins.top() + margins.bottom() + 2 * margin();
}

int WrappingLabel::shownLines(const QTextLayout& layout) const
{
    return m_maximumLines > 0 ? std::min(layout.lineCount(), m_maximumLines) : layout.lineCount();
}

double WrappingLabel::layOut(QTextLayout& layout, double width) const
{
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.setFont(font());
    layout.beginLayout();
    double y = 0;
    const double leading = fontMetrics().leading();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
    }
    layout.endLayout();
    const int shown = shownLines(layout);
    if (shown == 0)
        return fontMetrics().height();
    const QTextLine last = layout.lineAt(shown - 1);
    return last.y() + last.height();
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout(layoutText());
    return int(std::ceil(layOut(layout, width - frameWidth()))) + frameHeight();
}

QSize WrappingLabel::sizeHint() const
{
    // As wide as QLabel would like the text, tall enough for it at that width.
    const int width = QLabel::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * minimumCharacters + frameWidth(), fontMetrics().height() + frameHeight()};
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setFont(font());
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout(layoutText());
    layOut(layout, area.width());
    const int shown = shownLines(layout);
    const bool cut = shown < layout.lineCount();
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (cut && i == shown - 1) {
            // The last line shown ends in an ellipsis standing for the rest.
            const QString rest = layout.text().mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString elided = fontMetrics().elidedText(rest, Qt::ElideRight, area.width());
            painter.drawText(QPointF(area.left(), area.top() + line.y() + line.ascent()), elided);
        } else {
            line.draw(&painter, area.topLeft());
        }
    }
}

}  // namespace vesk
