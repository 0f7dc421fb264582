#pragma once

#include <QStringList>

class QWidget;

namespace vesk::test {

// What the screen shows at the four corner pixels of `window` and in the middle of its left edge, as #rrggbb:
// without a compositor a window that leaves its corners transparent shows black there, unlike its edge.
QStringList windowCornerColours(const QWidget* window);

}  // namespace vesk::test
