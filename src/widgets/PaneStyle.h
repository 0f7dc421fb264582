#pragma once

#include "core/TextScale.h"
#include "widgets/Tint.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>

class QVBoxLayout;

// The type sizes, colours and rounded cards of the panes of both windows and of the subsystems' pages.
namespace vesk::PaneStyle {

using Text = TextScale::Text;

QFont font(Text text, QFont::Weight weight = QFont::Normal);
QColor colour(Tint tint, const QPalette& palette);
// A label in the given size and colour; `maxLines` above 0 wraps and elides below that many lines.
QLabel* label(const QString& text, Text size, Tint tint = Tint::primary, QWidget* parent = nullptr);
void setTint(QWidget* widget, Tint tint);
// A frame filled with `fill` at `opacity` (0–1), corners of `radius`; its children sit `padding` inside it.
QFrame* card(QWidget* parent, const QColor& fill, double opacity, int radius, int padding);
// A pane's column: at most `maxWidth` wide at the top leading corner of `layout` (the rest stays empty), its
// blocks `inset` from its edges and `spacing` apart. Returns the blocks' layout.
QVBoxLayout* column(QWidget* parent, QVBoxLayout* layout, int maxWidth, int inset, int spacing);
// A status line: a symbol (a character) and the text beside it, both in `tint`; the text label is named
// `objectName` and carries the text exactly.
QWidget* symbolLine(const QString& symbol, const QString& text, Text size, Tint tint,
                    const QString& objectName, QWidget* parent);
inline constexpr auto checkmarkSymbol = "\u2714";
inline constexpr auto warningSymbol = "\u26A0\uFE0E";
// The panes' card (home, today, recent dictation): radius 12, the text colour at 4 %, its children `padding`
// inside it.
inline constexpr int homeCardPadding = 16;
QFrame* homeCard(QWidget* parent, int padding = homeCardPadding);
// A settings group's card (the settings form's groups, the activity section): radius 10, 12 of padding, the text
// colour at 4 %.
QFrame* groupCard(QWidget* parent);

}  // namespace vesk::PaneStyle
