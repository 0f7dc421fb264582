#include "app/tray/MenuBarIconState.h"

#include "app/tray/MenuBarStyle.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

namespace vesk {

namespace {
constexpr int iconSize = 18;
constexpr qreal dotSize = 5.0;
constexpr qreal dotRing = 0.8;
// The ring stays clear of the corner where the status dot sits.
constexpr qreal ringInset = 1.0;
constexpr qreal ringWidth = 1.5;
// The halo of the other shade around every edge of the mark: one pixel shows outside the mark.
constexpr qreal haloWidth = 2.0;
// Sizes drawn for the tray, which picks the one nearest its panel height.
constexpr int iconScales[] = {1, 2};

// The program's mark in one colour, as panels show symbolic icons: the ring of the program icon's disc around its
// microphone (capsule, stem and base, at the icon's own proportions), inside an 18-unit square.
QPainterPath markShape()
{
    constexpr qreal unit = iconSize / 128.0;  // the program icon is drawn on a 128-unit square
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(QRectF(ringInset, ringInset, iconSize - 2 * ringInset, iconSize - 2 * ringInset));
    const qreal inner = ringInset + ringWidth;
    path.addEllipse(QRectF(inner, inner, iconSize - 2 * inner, iconSize - 2 * inner));
    QPainterPath microphone;
    microphone.addRoundedRect(QRectF(46.08 * unit, 20.48 * unit, 35.84 * unit, 58.88 * unit), 17.92 * unit,
                              17.92 * unit);
    microphone.addRect(QRectF(60.16 * unit, 79.36 * unit, 7.68 * unit, 20.48 * unit));
    microphone.addRect(QRectF(43.52 * unit, 97.28 * unit, 40.96 * unit, 7.68 * unit));
    return path.united(microphone);
}

QPixmap drawIcon(int scale, const std::optional<QColor>& dot, bool darkPanel)
{
    QImage image(iconSize * scale, iconSize * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    const QColor label = darkPanel ? QColor(Qt::white) : QColor(0x1d, 0x1d, 0x1f);
    const QColor background = darkPanel ? QColor(0x1d, 0x1d, 0x1f) : QColor(Qt::white);
    const QRectF dotRect(iconSize - dotSize, iconSize - dotSize, dotSize, dotSize);
    QPainterPath dotArea;
    dotArea.addEllipse(dotRect.adjusted(-dotRing, -dotRing, dotRing, dotRing));
    // The shade of the panel is a guess (the settings portal's scheme, else the palette), and a panel may be
    // painted either way whatever the desktop says: a halo of the other shade keeps the mark visible on both. It
    // stays clear of the corner where the status dot sits.
    QPainterPathStroker stroker;
    stroker.setWidth(haloWidth);
    stroker.setJoinStyle(Qt::RoundJoin);
    painter.fillPath(stroker.createStroke(markShape()).subtracted(dotArea), background);
    painter.fillPath(markShape(), label);
    if (dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawEllipse(dotRect.adjusted(-dotRing, -dotRing, dotRing, dotRing));
        painter.setBrush(*dot);
        painter.drawEllipse(dotRect);
    }
    painter.end();
    return QPixmap::fromImage(image);
}
}  // namespace

MenuBarIconState menuBarIconState(const std::optional<SessionStatus>& status, bool trackingActive)
{
    if (status) {
        switch (status->kind()) {
        case SessionStatus::Kind::loadingModel:
        case SessionStatus::Kind::recording:
            return MenuBarIconState::recording;
        case SessionStatus::Kind::processing:
            return MenuBarIconState::processing;
        case SessionStatus::Kind::paused:
            return MenuBarIconState::paused;
        case SessionStatus::Kind::error:
        case SessionStatus::Kind::idle:
            break;
        }
    }
    return trackingActive ? MenuBarIconState::tracking : MenuBarIconState::none;
}

std::optional<QColor> menuBarDotColour(MenuBarIconState state)
{
    switch (state) {
    case MenuBarIconState::recording:
    case MenuBarIconState::processing:
        return MenuBarStyle::systemRed;
    case MenuBarIconState::paused:
        return MenuBarStyle::systemOrange;
    case MenuBarIconState::tracking:
        return MenuBarStyle::systemGreen;
    case MenuBarIconState::none:
        break;
    }
    return std::nullopt;
}

QString menuBarStatusTitle(const QStringList& parts)
{
    if (parts.isEmpty())
        return {};
    return QLatin1Char(' ') + parts.join(QLatin1Char(' '));
}

QStringList menuBarTitleParts(int pendingNotesCount, const std::optional<QString>& compactMeetingText)
{
    QStringList parts;
    if (pendingNotesCount >= 1)
        parts << QStringLiteral("\u2022");
    if (compactMeetingText)
        parts << *compactMeetingText;
    return parts;
}

QIcon menuBarStatusIcon(const std::optional<QColor>& dot, bool darkPanel)
{
    QIcon icon;
    for (const int scale : iconScales)
        icon.addPixmap(drawIcon(scale, dot, darkPanel));
    return icon;
}

}  // namespace vesk
