#include "widgets/PaneStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vesk::PaneStyle {

namespace {

// Every card of the panes is filled with the text colour at 4 %.
constexpr double kPaneCardOpacity = 0.04;

}  // namespace

QFont font(Text text, QFont::Weight weight)
{
    QFont result = QApplication::font();
    const double base = result.pointSizeF() > 0 ? result.pointSizeF() : 10.0;
    result.setPointSizeF(base * TextScale::of(text));
    result.setWeight(text == Text::headline && weight == QFont::Normal ? QFont::DemiBold : weight);
    return result;
}

QColor colour(Tint tint, const QPalette& palette)
{
    switch (tint) {
    case Tint::primary:
        return palette.color(QPalette::WindowText);
    case Tint::secondary:
        return palette.color(QPalette::PlaceholderText);
    case Tint::accent:
        return palette.color(QPalette::Highlight);
    case Tint::red:
        return QColor(0xE0, 0x3E, 0x3E);
    case Tint::blue:
        return QColor(0x2F, 0x80, 0xED);
    case Tint::orange:
        return QColor(0xF0, 0x8A, 0x24);
    case Tint::green:
        return QColor(0x34, 0xA8, 0x53);
    }
    return palette.color(QPalette::WindowText);
}

void setTint(QWidget* widget, Tint tint)
{
    QPalette palette = widget->palette();
    // The tint's colour comes from what the widget would inherit, not from its own palette: that holds the tint
    // set before, and a widget once dimmed would stay dimmed when it is given the primary tint again.
    const QPalette inherited = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
    const QColor c = colour(tint, inherited);
    palette.setColor(QPalette::WindowText, c);
    palette.setColor(QPalette::ButtonText, c);
    palette.setColor(QPalette::Text, c);
    widget->setPalette(palette);
}

QLabel* label(const QString& text, Text size, Tint tint, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setFont(font(size));
    result->setTextFormat(Qt::PlainText);
    setTint(result, tint);
    return result;
}

QFrame* card(QWidget* parent, const QColor& fill, double opacity, int radius, int padding)
{
    auto* frame = new QFrame(parent);
    QColor background = fill;
    background.setAlphaF(opacity);
    frame->setObjectName(QStringLiteral("card"));
    frame->setStyleSheet(QStringLiteral("QFrame#card { background-color: rgba(%1, %2, %3, %4); border-radius: %5px; }")
                             .arg(background.red())
                             .arg(background.green())
                             .arg(background.blue())
                             .arg(background.alpha())
                             .arg(radius));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    return frame;
}

QVBoxLayout* column(QWidget* parent, QVBoxLayout* layout, int maxWidth, int inset, int spacing)
{
    auto* column = new QWidget(parent);
    column->setMaximumWidth(maxWidth);
    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(inset, inset, inset, inset);
    blocks->setSpacing(spacing);
    // As wide as the pane allows up to `maxWidth`, the rest of the width left empty beside it. Aligning the column
    // in the layout instead would give it only its preferred width, with wrapped text measured for another width
    // and cut off.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(column, 1);
    row->addStretch(0);
    layout->addLayout(row);
    layout->addStretch(1);
    return blocks;
}

QWidget* symbolLine(const QString& symbol, const QString& text, Text size, Tint tint,
                    const QString& objectName, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label(symbol, size, tint, line));
    QLabel* words = label(text, size, tint, line);
    words->setObjectName(objectName);
    words->setWordWrap(true);
    row->addWidget(words, 1);
    return line;
}

QFrame* homeCard(QWidget* parent, int padding)
{
    constexpr int kRadius = 12;
    return card(parent, colour(Tint::primary, parent->palette()), kPaneCardOpacity, kRadius, padding);
}

QFrame* groupCard(QWidget* parent)
{
    constexpr int kRadius = 10;
    constexpr int kPadding = 12;
    return card(parent, colour(Tint::primary, parent->palette()), kPaneCardOpacity, kRadius, kPadding);
}

}  // namespace vesk::PaneStyle
