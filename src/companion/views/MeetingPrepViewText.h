#pragma once

#include "core/TextScale.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QLayout;
class QPalette;

namespace vesk::MeetingPrepViewText {

// A plain-text label in a size of the type ramp, optionally in the secondary colour.
QLabel* label(const QString& text, TextScale::Text size = TextScale::Text::body, bool secondary = false,
              int weight = QFont::Normal);
// Gives `label` the look `label()` gives its labels: plain text, wrapping, the size, colour and weight.
void applyStyle(QLabel* label, TextScale::Text size = TextScale::Text::body, bool secondary = false,
                int weight = QFont::Normal);
// Empties a layout of rows: each row's widget leaves the tree at once (so the old rows are not found again) and is
// deleted once the signal that may have caused the rebuild returns.
void clearRows(QLayout* layout);
// The readiness badge's text: "No prep", "In progress" or "Prep ready".
QString readinessText(int readiness);
// The badge's colour: the secondary text colour of `palette` for 0, orange for 1, green for 2.
QColor readinessColor(int readiness, const QPalette& palette);

}  // namespace vesk::MeetingPrepViewText
