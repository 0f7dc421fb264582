#include "Screenshots.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace vesk::test {

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString root = qEnvironmentVariableIsSet("VESK_BINARY_DIR") ? qEnvironmentVariable("VESK_BINARY_DIR")
                                                                      : QDir::currentPath();
    const QString folder = root + QStringLiteral("/screenshots/dictationviews");
    if (!QDir().mkpath(folder))
        return {};
    // A grey backdrop, so that translucent panels look as they would over a window.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 200, 205));
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path) ? path : QString();
}

}  // namespace vesk::test
