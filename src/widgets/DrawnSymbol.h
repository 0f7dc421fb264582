#pragma once

#include <QPixmap>
#include <functional>

class QPainter;

namespace vesk {

// A small symbol drawn in code at twice the resolution, for sharp display on any screen: `draw` paints into a
// `size` x `size` square with antialiasing on and no pen.
QPixmap drawnSymbol(int size, const std::function<void(QPainter&)>& draw);

}  // namespace vesk
