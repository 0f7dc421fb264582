#include "WindowCorners.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace vesk::test {

QStringList windowCornerColours(const QWidget* window)
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect frame = window->frameGeometry();
    QStringList colours;
    for (const QPoint& at : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight(),
                             QPoint(frame.left(), frame.center().y())})
        colours.append(screen.pixelColor(at).name());
    return colours;
}

}  // namespace vesk::test
