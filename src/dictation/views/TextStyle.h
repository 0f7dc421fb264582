#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace vesk {

// The text sizes of the dictation views, named by role, in pixels so that sizes laid out around them hold.
enum class TextStyle { headline, body, subheadline, caption, caption2 };

QFont fontFor(TextStyle style);
// Dimmed text for notes, times and badges.
QColor secondaryTextColour(const QPalette& palette);

}  // namespace vesk
