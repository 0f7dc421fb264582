#include "speech/text/views/ViewStyle.h"

#include <QApplication>
#include <QPalette>

namespace vesk::ViewStyle {

namespace {

// Point-size steps from the body text, after the platform's caption, callout and headline styles.
qreal sizeStep(TextSize size)
{
    switch (size) {
    case TextSize::smallCaption:
        return -3;
    case TextSize::caption:
        return -2;
    case TextSize::callout:
        return -1;
    case TextSize::body:
        return 0;
    case TextSize::headline:
        return 0;
    }
    return 0;
}

}  // namespace

QFont font(TextSize size, QFont::Weight weight)
{
    QFont result = QApplication::font();
    if (result.pointSizeF() > 0)
        result.setPointSizeF(std::max<qreal>(6, result.pointSizeF() + sizeStep(size)));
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
