#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace vesk {

// The text sizes of the dictation views, named by role, in pixels so that sizes laid out around them hold.
enum class TextStyle { headline, body, subheadline, caption, caption2 };

QFont fontFor(TextStyle style);
// The height `lines` lines of text take in a label with `font`, as the label lays them out.
int linesHeight(const QFont& font, int lines);
// Dimmed text for notes, times and badges.
QColor secondaryTextColour(const QPalette& palette);

}  // namespace vesk
