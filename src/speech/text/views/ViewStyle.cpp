#include "speech/text/views/ViewStyle.h"

#include "core/TextScale.h"

#include <QApplication>
#include <QPalette>

namespace vesk::ViewStyle {

namespace {

// The settings views' sizes on the program's one type ramp.
TextScale::Text onRamp(TextSize size)
{
    switch (size) {
    case TextSize::smallCaption:
        return TextScale::Text::caption2;
    case TextSize::caption:
        return TextScale::Text::caption;
    case TextSize::callout:
        return TextScale::Text::subheadline;
    case TextSize::body:
        return TextScale::Text::body;
    case TextSize::headline:
        return TextScale::Text::headline;
    }
    return TextScale::Text::body;
}

}  // namespace

QFont font(TextSize size, QFont::Weight weight)
{
    QFont result = QApplication::font();
    if (result.pointSizeF() > 0)
        result.setPointSizeF(std::max<qreal>(6, result.pointSizeF() * TextScale::of(onRamp(size))));
    result.setWeight(size == TextSize::headline ? QFont::Bold : weight);
    return result;
}

void makeSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    palette.setColor(QPalette::Text, palette.color(QPalette::PlaceholderText));
    widget->setPalette(palette);
}

QLabel* label(const QString& text, TextSize size, bool secondary, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setFont(font(size));
    result->setWordWrap(true);
    if (secondary)
        makeSecondary(result);
    return result;
}

void makeDestructive(QWidget* button)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(0xC6, 0x28, 0x28));
    button->setPalette(palette);
}

}  // namespace vesk::ViewStyle
