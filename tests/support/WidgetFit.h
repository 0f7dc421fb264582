#pragma once

#include <QString>
#include <QStringList>

class QColor;
class QImage;
class QWidget;

namespace vesk::test {

// Every widget under `root` shown on screen that is smaller than its text needs: a label or button narrower than
// its minimum size hint (its text is cut), a wrapping label lower than the height its width needs (its last lines
// are cut), or a shown widget that lies partly outside the widget that holds it. One line per fault, naming the
// widget by its text or object name; empty when everything fits. The window must have been laid out (shown and
// its pending layout requests handled) before the check.
QStringList widgetsThatDoNotFit(const QWidget& root);

// The faults of `widgetsThatDoNotFit` as one message for a test's failure output.
QString fitReport(const QStringList& faults);

// The contrast ratio (1 to 21) between the darkest ink `widget` draws and `background`: how well its text can be
// read. Text meant to be read stands out at least 3:1.
double inkContrast(QWidget& widget, const QColor& background);
// The same for ink already drawn on its ground: a piece of a window's grab, where a widget's translucent fill is
// blended with what lies under it.
double inkContrast(const QImage& ink, const QColor& background);
// The same for a piece of a picture whose ground is the colour most of its pixels show: a label drawn over a
// picture rather than on the window.
double inkContrastOnItsGround(const QImage& piece);
// Small text (a caption, a time) read as easily as the windows' labels: 4.5:1 or more.
inline constexpr double smallTextContrast = 4.5;

}  // namespace vesk::test
