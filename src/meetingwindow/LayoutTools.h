#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLayout;
class QProgressBar;

namespace vesk {

// Empties a layout for a rebuild. Its widgets are detached at once and deleted once control returns to the event
// loop, because the rebuild may run inside a signal of one of them (a button's click that changed the session).
// The first `keep` items stay (a column's caption).
void clearLayout(QLayout* layout, int keep = 0);

// The system colours the meeting window uses.
namespace PaneColors {
inline const QColor blue = QColor(0, 122, 255);
inline const QColor green = QColor(52, 199, 89);
inline const QColor orange = QColor(255, 149, 0);
inline const QColor red = QColor(255, 59, 48);
}  // namespace PaneColors

// A colour with an opacity, as a style-sheet value.
QString cssColor(const QColor& color, double opacity = 1.0);
// A plain-text label in the caption font (smaller than the body), wrapping; `color` none: the text colour.
QLabel* captionLabel(const QString& text, const QColor& color = QColor());
QFrame* horizontalDivider();
// A small indeterminate progress indicator.
QProgressBar* smallSpinner();
// An entry of a menu of ids: its text and id; no id makes it a section heading that cannot be chosen.
struct MenuEntry {
    QString text;
    std::optional<QString> id;
};
// A menu of ids showing `current` (none when no entry has it); `choose` gets the id the user picks.
QComboBox* idMenu(const QString& objectName, const QString& accessibleName, const QList<MenuEntry>& entries,
                  const QString& current, std::function<void(const QString&)> choose);

// A banner: a frame tinted with `tint` at 0.12, holding a row 10 points inside its sides and 6 inside its top and
// bottom, 8 apart; its callers put the symbol and buttons at the row's top.
QFrame* bannerFrame(const QColor& tint, QHBoxLayout** row);

}  // namespace vesk
