#include "WidgetFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace vesk::test {

namespace {

QString describe(const QWidget& widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        text = button->text();
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty())
        name += QLatin1Char('#') + widget.objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text.left(60) + QLatin1Char('"');
    return name;
}

bool showsText(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return !label->text().isEmpty();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return !button->text().isEmpty();
    return false;
}

// Inside a scroll area the content may be larger than what is shown: that is what scrolling is for.
bool insideScrolledContent(const QWidget& widget, const QWidget& root)
{
    for (const QWidget* up = widget.parentWidget(); up && up != &root; up = up->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(up))
            return true;
    return false;
}

// The width a push button's text and icon need. The style's own size hint also widens every button with text to
// a conventional minimum (80 px), which a button made narrower on purpose does not need for its text.
int pushButtonTextWidth(const QPushButton& button)
{
    constexpr int kIconTextSpacing = 4;  // what the common style puts between a button's icon and its text
    QStyleOptionButton option;
    option.initFrom(&button);
    const QStyle& style = *button.style();
    int width = button.fontMetrics().horizontalAdvance(button.text(), Qt::TextShowMnemonic)
                + 2 * style.pixelMetric(QStyle::PM_ButtonMargin, &option, &button)
                + 2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
    if (!button.icon().isNull())
        width += button.iconSize().width() + kIconTextSpacing;
    if (button.menu())
        width += style.pixelMetric(QStyle::PM_MenuButtonIndicator, &option, &button);
    return width;
}

// What of `widget` can be seen in `root`'s coordinates: its rectangle cut to every widget that holds it, so that
// content scrolled out of a scroll area's view is not taken for text drawn under what lies beside the view.
QRect shownRect(const QWidget& widget, const QWidget& root)
{
    QRect shown(widget.mapTo(&root, QPoint(0, 0)), widget.size());
    for (const QWidget* up = widget.parentWidget(); up && up != &root; up = up->parentWidget())
        shown &= QRect(up->mapTo(&root, QPoint(0, 0)), up->size());
    return shown;
}

}  // namespace

QStringList widgetsThatDoNotFit(const QWidget& root)
{
    QStringList faults;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root) || widget->isWindow())
            continue;
        const QSize size = widget->size();
        if (showsText(*widget)) {
            const auto* label = qobject_cast<const QLabel*>(widget);
            const bool wraps = label && label->wordWrap();
            if (wraps) {
                const int needed = label->heightForWidth(size.width());
                if (needed > size.height())
                    faults << QStringLiteral("%1: %2 px high, its text needs %3 at %4 px wide")
                                  .arg(describe(*widget))
                                  .arg(size.height())
                                  .arg(needed)
                                  .arg(size.width());
            } else {
                QSize hint = widget->minimumSizeHint();
                if (const auto* button = qobject_cast<const QPushButton*>(widget))
                    hint.setWidth(std::min(hint.width(), pushButtonTextWidth(*button)));
                if (hint.width() > size.width() || hint.height() > size.height())
                    faults << QStringLiteral("%1: %2x%3, its text needs %4x%5")
                                  .arg(describe(*widget))
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(hint.width())
                                  .arg(hint.height());
            }
        }
        const QWidget* holder = widget->parentWidget();
        if (holder && holder != widget->window() && !insideScrolledContent(*widget, root)
            && !holder->rect().contains(widget->geometry()) && widget->width() > 0 && widget->height() > 0)
            faults << QStringLiteral("%1: lies outside its holder %2").arg(describe(*widget), describe(*holder));
        else if (holder == widget->window() && !holder->rect().contains(widget->geometry()))
            faults << QStringLiteral("%1: lies outside the window").arg(describe(*widget));
    }
    // Two texts drawn over each other: a layout squeezed below what its rows need lets them overlap.
    QList<const QWidget*> texts;
    for (const QWidget* widget : root.findChildren<QWidget*>())
        if (widget->isVisibleTo(&root) && !widget->isWindow() && showsText(*widget))
            texts << widget;
    for (qsizetype i = 0; i < texts.size(); ++i)
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            const QWidget& a = *texts[i];
            const QWidget& b = *texts[j];
            if (a.isAncestorOf(&b) || b.isAncestorOf(&a))
                continue;
            const QRect first = shownRect(a, root);
            const QRect second = shownRect(b, root);
            if (first.intersects(second))
                faults << QStringLiteral("%1 overlaps %2").arg(describe(a), describe(b));
        }
    return faults;
}

QString fitReport(const QStringList& faults)
{
    return faults.isEmpty() ? QStringLiteral("everything fits") : faults.join(QLatin1Char('\n'));
}

double inkContrast(QWidget& widget, const QColor& background)
{
    return inkContrast(widget.grab().toImage(), background);
}

double inkContrast(const QImage& ink, const QColor& background)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double ground = luminance(background);
    double darkest = ground;
    double lightest = ground;
    for (int y = 0; y < ink.height(); ++y) {
        for (int x = 0; x < ink.width(); ++x) {
            const double l = luminance(ink.pixelColor(x, y));
            darkest = std::min(darkest, l);
            lightest = std::max(lightest, l);
        }
    }
    // Light ink on a dark ground reads as well as dark ink on a light one.
    return std::max((ground + 0.05) / (darkest + 0.05), (lightest + 0.05) / (ground + 0.05));
}

double inkContrastOnItsGround(const QImage& piece)
{
    QHash<QRgb, int> counts;
    QRgb ground = 0;
    int groundCount = 0;
    for (int y = 0; y < piece.height(); ++y) {
        for (int x = 0; x < piece.width(); ++x) {
            const QRgb colour = piece.pixel(x, y) | 0xff000000u;
            const int count = ++counts[colour];
            if (count > groundCount) {
                ground = colour;
                groundCount = count;
            }
        }
    }
    return inkContrast(piece, QColor::fromRgb(ground));
}

}  // namespace vesk::test
