#include "meetingwindow/LayoutTools.h"

#include "core/TextScale.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QWidget>

namespace vesk {

namespace {
constexpr double captionScale = TextScale::of(TextScale::Text::caption);
constexpr double bannerTint = 0.12;
constexpr int bannerSideInset = 10;
constexpr int bannerEdgeInset = 6;
constexpr int spinnerWidth = 40;
constexpr int spinnerHeight = 8;
}  // namespace

void clearLayout(QLayout* layout, int keep)
{
    while (QLayoutItem* item = layout->takeAt(keep)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

QString cssColor(const QColor& color, double opacity)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(opacity);
}

QLabel* captionLabel(const QString& text, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * captionScale);
    label->setFont(font);
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(color)));
    return label;
}

QFrame* horizontalDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QProgressBar* smallSpinner()
{
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(spinnerWidth, spinnerHeight);
    return spinner;
}

QComboBox* idMenu(const QString& objectName, const QString& accessibleName, const QList<MenuEntry>& entries,
                  const QString& current, std::function<void(const QString&)> choose)
{
    auto* menu = new QComboBox;
    menu->setObjectName(objectName);
    menu->setAccessibleName(accessibleName);
    auto* model = qobject_cast<QStandardItemModel*>(menu->model());
    for (const MenuEntry& entry : entries) {
        menu->addItem(entry.text, entry.id ? QVariant(*entry.id) : QVariant());
        if (!entry.id && model)
            model->item(menu->count() - 1)->setEnabled(false);
    }
    menu->setCurrentIndex(menu->findData(current));
    QObject::connect(menu, &QComboBox::activated, menu, [menu, choose = std::move(choose)](int index) {
        const QVariant id = menu->itemData(index);
        if (id.isValid())
            choose(id.toString());
    });
    return menu;
}

QFrame* bannerFrame(const QColor& tint, QHBoxLayout** row)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("statusBanner"));
    frame->setStyleSheet(QStringLiteral("QFrame#statusBanner { background: %1; }").arg(cssColor(tint, bannerTint)));
    auto* layout = new QHBoxLayout(frame);
    // Tighter above and below the text than at the sides: every banner then stands whole above the transcript of
    // the main window at its default size.
    layout->setContentsMargins(bannerSideInset, bannerEdgeInset, bannerSideInset, bannerEdgeInset);
    layout->setSpacing(8);
    // Not the row itself aligned to the top: an aligned layout is given its size hint's height, not the height its
    // wrapped text needs at the banner's width, and a long text then loses its last line's lower part. The symbol
    // and buttons are put at the top one by one instead.
    *row = layout;
    return frame;
}

}  // namespace vesk
