#pragma once

#include <QFont>
#include <QString>

namespace vesk {

// The text with a break opportunity (a zero-width space) between the characters of every word wider than `width`:
// a label wraps only between words, and would cut such a word (a link, a run of digits) at its right edge, or
// demand its whole width from the window.
QString withBreaksInOverlongWords(const QString& text, const QFont& font, int width);

}  // namespace vesk
