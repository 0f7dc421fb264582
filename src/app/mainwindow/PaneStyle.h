#pragma once

#include "app/mainwindow/MainWindowRules.h"
#include "core/TextScale.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>

class QVBoxLayout;

// The type sizes, colours and rounded cards of the main window's panes.
namespace vesk::PaneStyle {

using Text = TextScale::Text;

QFont font(Text text, QFont::Weight weight = QFont::Normal);
QColor colour(MainWindowRules::Tint tint, const QPalette& palette);
// A label in the given size and colour; `maxLines` above 0 wraps and elides below that many lines.
QLabel* label(const QString& text, Text size, MainWindowRules::Tint tint = MainWindowRules::Tint::primary,
              QWidget* parent = nullptr);
void setTint(QWidget* widget, MainWindowRules::Tint tint);
// A frame filled with `fill` at `opacity` (0–1), corners of `radius`; its children sit `padding` inside it.
QFrame* card(QWidget* parent, const QColor& fill, double opacity, int radius, int padding);
// A pane's column: at most `maxWidth` wide at the top leading corner of `layout` (the rest stays empty), its
// blocks `inset` from its edges and `spacing` apart. Returns the blocks' layout.
QVBoxLayout* column(QWidget* parent, QVBoxLayout* layout, int maxWidth, int inset, int spacing);
// A status line: a symbol (a character) and the text beside it, both in `tint`; the text label is named
// `objectName` and carries the text exactly.
QWidget* symbolLine(const QString& symbol, const QString& text, Text size, MainWindowRules::Tint tint,
                    const QString& objectName, QWidget* parent);
inline constexpr auto checkmarkSymbol = "\u2714";
inline constexpr auto warningSymbol = "\u26A0\uFE0E";
// The home pane's card: 16 of padding, radius 12, the text colour at 4 %.
QFrame* homeCard(QWidget* parent);

}  // namespace vesk::PaneStyle
