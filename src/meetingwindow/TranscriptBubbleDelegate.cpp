#include "meetingwindow/TranscriptBubbleDelegate.h"

#include "meetingwindow/SpeakerStyle.h"
#include "meetingwindow/TranscriptListModel.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vesk {

namespace {

constexpr double captionScale = 0.85;
constexpr double headerGap = 6;  // between the speaker label and the time

using RowKind = TranscriptListModel::RowKind;

RowKind kindOf(const QModelIndex& index)
{
    return RowKind(index.data(TranscriptListModel::kindRole).toInt());
}

QString headerTimeOf(const QModelIndex& index)
{
    const QDateTime date = index.data(TranscriptListModel::dateRole).toDateTime();
    return date.isValid() ? SpeakerStyle::headerTime(date) : QString();
}

}  // namespace

TranscriptBubbleDelegate::TranscriptBubbleDelegate(QAbstractItemView& view) : QStyledItemDelegate(&view), m_view(view)
{
}

QFont TranscriptBubbleDelegate::textFont(bool interim) const
{
    QFont font = m_view.font();
    font.setItalic(interim);
    return font;
}

QFont TranscriptBubbleDelegate::captionFont() const
{
    QFont font = m_view.font();
    font.setPointSizeF(font.pointSizeF() * captionScale);
    return font;
}

TranscriptBubbleDelegate::CachedLayout& TranscriptBubbleDelegate::layoutFor(const QModelIndex& index) const
{
    const bool interim = kindOf(index) == RowKind::interim;
    const QUuid id = interim ? QUuid() : index.data(TranscriptListModel::segmentIDRole).toUuid();
    const QString text = index.data(Qt::DisplayRole).toString();
    CachedLayout& cached = m_layouts[id];
    if (!cached.layout || cached.text != text || cached.interim != interim) {
        cached.text = text;
        cached.interim = interim;
        cached.layout = std::make_shared<TranscriptTextLayout>(text, textFont(interim));
        cached.width = -1;
    }
    return cached;
}

QSizeF TranscriptBubbleDelegate::textSize(CachedLayout& cached, double width) const
{
    if (cached.width != width) {
        cached.width = width;
        cached.size = cached.layout->sizeThatFits(width);
    }
    return cached.size;
}

double TranscriptBubbleDelegate::namingControlsHeight(const QModelIndex& index, int width) const
{
    QWidget* controls = m_view.indexWidget(index);
    if (!controls)
        return 0;
    const int height = controls->hasHeightForWidth() ? controls->heightForWidth(width) : -1;
    return (height > 0 ? height : controls->sizeHint().height()) + namingSpacing;
}

TranscriptBubbleDelegate::Geometry TranscriptBubbleDelegate::geometry(const QRectF& fullRow,
                                                                     const QModelIndex& index) const
{
    Geometry result;
    const double top = index.row() == 0 ? firstRowTop : 0;
    const QRectF rowRect = fullRow.adjusted(contentPadding, top, -contentPadding, 0);
    const RowKind kind = kindOf(index);
    if (kind == RowKind::placeholder) {
        const double height = QFontMetricsF(textFont(false)).height();
        result.text = QRectF(rowRect.left(), rowRect.top() + placeholderTop, rowRect.width(), height);
        return result;
    }
    const QString label = index.data(TranscriptListModel::speakerLabelRole).toString();
    const bool leading = SpeakerStyle::speakerAlignment(label) == SpeakerStyle::Side::leading;
    const double bubbleTop = rowRect.top() + namingControlsHeight(index, int(fullRow.width()));
    const double maximumWidth = std::max(2 * horizontalPadding + 1, std::floor(rowRect.width() * maximumWidthShare));
    CachedLayout& cached = layoutFor(index);
    const QSizeF text = textSize(cached, maximumWidth - 2 * horizontalPadding);
    const double bubbleWidth = std::min(maximumWidth, std::ceil(text.width()) + 2 * horizontalPadding);
    const double bubbleHeight = std::ceil(text.height()) + 2 * verticalPadding;

    const QFontMetricsF caption(captionFont());
    QFont bold = captionFont();
    bold.setWeight(QFont::DemiBold);
    const QString time = headerTimeOf(index);
    const double headerWidth = QFontMetricsF(bold).horizontalAdvance(label)
                               + (time.isEmpty() ? 0 : headerGap + caption.horizontalAdvance(time));
    const double headerHeight = caption.height();
    const double headerLeft = leading ? rowRect.left() : rowRect.right() - headerWidth;
    result.header = QRectF(headerLeft, bubbleTop, headerWidth, headerHeight);
    const double bubbleLeft = leading ? rowRect.left() : rowRect.right() - bubbleWidth;
    result.bubble = QRectF(bubbleLeft, bubbleTop + headerHeight + headerSpacing, bubbleWidth, bubbleHeight);
    result.text = result.bubble.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    return result;
}

QSize TranscriptBubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRectF row(0, 0, std::max(1, m_view.viewport()->width()), 0);
    (void)option;
    const Geometry g = geometry(row, index);
    const double bottom = kindOf(index) == RowKind::placeholder ? g.text.bottom() : g.bubble.bottom();
    return {int(row.width()), int(std::ceil(bottom + rowSpacing))};
}

void TranscriptBubbleDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                    const QModelIndex& index) const
{
    // The naming controls cover the top of the row; the bubble stays painted below them.
    const int width = option.rect.width();
    const int height = editor->hasHeightForWidth() ? editor->heightForWidth(width) : editor->sizeHint().height();
    const int top = index.row() == 0 ? int(firstRowTop) : 0;
    editor->setGeometry(option.rect.x(), option.rect.y() + top, width, height > 0 ? height : editor->sizeHint().height());
}

void TranscriptBubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const RowKind kind = kindOf(index);
    const QRectF row(option.rect);
    const Geometry g = geometry(row, index);
    const QColor secondary = SpeakerStyle::secondaryColor();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (kind == RowKind::placeholder) {
        painter->setFont(textFont(false));
        painter->setPen(secondary);
        painter->drawText(g.text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    const bool interim = kind == RowKind::interim;
    const QString label = index.data(TranscriptListModel::speakerLabelRole).toString();
    const QColor color = SpeakerStyle::speakerColor(label);

    QFont bold = captionFont();
    bold.setWeight(QFont::DemiBold);
    painter->setFont(bold);
    painter->setPen(color);
    const double labelWidth = QFontMetricsF(bold).horizontalAdvance(label);
    painter->drawText(QRectF(g.header.left(), g.header.top(), labelWidth + 1, g.header.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    const QString time = headerTimeOf(index);
    if (!time.isEmpty()) {
        painter->setFont(captionFont());
        painter->setPen(secondary);
        painter->drawText(g.header.adjusted(labelWidth + headerGap, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, time);
    }

    QColor fill = interim ? secondary : color;
    fill.setAlphaF(float(interim ? interimTint : bubbleTint));
    QPainterPath path;
    path.addRoundedRect(g.bubble, cornerRadius, cornerRadius);
    painter->fillPath(path, fill);
    const QColor textColor = interim ? secondary : option.palette.color(QPalette::Text);
    layoutFor(index).layout->paint(*painter, g.text, textColor);
    painter->restore();
}

std::optional<QString> TranscriptBubbleDelegate::wordAt(const QRectF& rowRect, const QModelIndex& index,
                                                        const QPointF& point) const
{
    if (kindOf(index) != RowKind::segment)
        return std::nullopt;
    const Geometry g = geometry(rowRect, index);
    const TranscriptTextLayout& layout = *layoutFor(index).layout;
    const std::optional<qsizetype> word = layout.wordAt(g.text, point);
    if (!word)
        return std::nullopt;
    return layout.wordList().at(*word);
}

}  // namespace vesk
