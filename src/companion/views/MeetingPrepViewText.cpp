#include "companion/views/MeetingPrepViewText.h"

#include <QLabel>
#include <QLayout>
#include <QPalette>

namespace vesk::MeetingPrepViewText {

QLabel* label(const QString& text, TextScale::Text size, bool secondary, int weight)
{
    auto* label = new QLabel(text);
    applyStyle(label, size, secondary, weight);
    return label;
}

void applyStyle(QLabel* label, TextScale::Text size, bool secondary, int weight)
{
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * TextScale::of(size));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    // Dimmed as the rest of the program dims secondary text; the frame colour ("mid") left it barely readable.
    if (secondary) {
        QPalette dimmed = label->palette();
        dimmed.setColor(QPalette::WindowText, dimmed.color(QPalette::PlaceholderText));
        label->setPalette(dimmed);
    }
}

void clearRows(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* child = item->layout()) {
            clearRows(child);
        }
        delete item;
    }
}

QString readinessText(int readiness)
{
    switch (readiness) {
    case 1:
        return QStringLiteral("In progress");
    case 2:
        return QStringLiteral("Prep ready");
    default:
        return QStringLiteral("No prep");
    }
}

QColor readinessColor(int readiness, const QPalette& palette)
{
    switch (readiness) {
    case 1:
        return QColor(255, 149, 0);
    case 2:
        return QColor(52, 199, 89);
    default:
        // A fixed mid grey on its own grey ground could hardly be read; the secondary text colour can.
        return palette.color(QPalette::PlaceholderText);
    }
}

}  // namespace vesk::MeetingPrepViewText
