#include "dictation/views/TextStyle.h"

#include <QFontMetrics>
#include <QStringList>

namespace vesk {

QFont fontFor(TextStyle style)
{
    struct Look {
        int pixels;
        QFont::Weight weight;
    };
    const Look look = [style]() -> Look {
        switch (style) {
        case TextStyle::headline:
            return {13, QFont::DemiBold};
        case TextStyle::body:
            return {13, QFont::Normal};
        case TextStyle::subheadline:
            return {11, QFont::Normal};
        case TextStyle::caption:
            return {10, QFont::Normal};
        case TextStyle::caption2:
            return {10, QFont::Normal};
        }
        return {13, QFont::Normal};
    }();
    QFont font;
    font.setPixelSize(look.pixels);
    font.setWeight(look.weight);
    return font;
}

int linesHeight(const QFont& font, int lines)
{
    if (lines <= 0)
        return 0;
    QStringList text(lines, QStringLiteral("x"));
    return QFontMetrics(font).boundingRect(QRect(0, 0, 1 << 16, 1 << 20), Qt::TextWordWrap,
                                           text.join(QLatin1Char('\n'))).height();
}

QColor secondaryTextColour(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

}  // namespace vesk
