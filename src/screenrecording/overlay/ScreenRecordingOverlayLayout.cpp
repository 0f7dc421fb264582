#include "screenrecording/overlay/ScreenRecordingOverlayLayout.h"

#include <QPainterPath>
#include <QPolygon>

namespace vesk::ScreenRecordingOverlayLayout {

QRect controlsRect(const QRect& available)
{
    return QRect(available.center().x() + 1 - controlsSize.width() / 2, available.top() + controlsTopMargin,
                 controlsSize.width(), controlsSize.height());
}

QRect webcamRect(const QRect& available)
{
    return QRect(available.right() + 1 - webcamDiameter - webcamMargin,
                 available.bottom() + 1 - webcamDiameter - webcamMargin, webcamDiameter, webcamDiameter);
}

QRegion outlineRing(const QSize& size, int borderWidth)
{
    const QRect whole(QPoint(0, 0), size);
    return QRegion(whole).subtracted(QRegion(whole.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth)));
}

QRegion roundedShape(const QSize& size, qreal cornerRadius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius, cornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

int screenIndexForDisplay(const QList<ScreenEntry>& screens, const CaptureDisplay& display)
{
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (!display.name.isEmpty() && screens[i].name == display.name)
            return int(i);
    }
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens[i].geometry == display.frame)
            return int(i);
    }
    return -1;
}

}  // namespace vesk::ScreenRecordingOverlayLayout
