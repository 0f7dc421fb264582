#include "meetingwindow/TranscriptBubbleDelegate.h"

#include "core/TextScale.h"

#include "meetingwindow/SpeakerStyle.h"
#include "meetingwindow/TranscriptListModel.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>
#include <utility>

namespace vesk {

namespace {

constexpr double captionScale = TextScale::of(TextScale::Text::caption);
constexpr double headerGap = 6;  // between the speaker label and the time

using RowKind = TranscriptListModel::RowKind;

}  // namespace

TranscriptBubbleDelegate::TranscriptBubbleDelegate(QAbstractItemView& view, const TranscriptListModel& model)
    : QStyledItemDelegate(&view), m_view(view), m_model(model)
{
    // Rows that leave take their layouts with them; every other row keeps its own.
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            m_layouts.remove(m_model.kindAt(row) == RowKind::segment ? m_model.segments().at(row).id : QUuid());
    });
    // A row whose words changed (a merge, a word fix) may change height: the view lays its rows out again. A
    // relabel changes no height and lays nothing out.
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
        if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
            return;
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            if (m_model.kindAt(row) == RowKind::placeholder)
                continue;
            const bool interim = m_model.kindAt(row) == RowKind::interim;
            const auto cached = m_layouts.constFind(interim ? QUuid() : m_model.segments().at(row).id);
            if (cached != m_layouts.cend()
                && cached->text != (interim ? m_model.interimPartial() : m_model.segments().at(row).text)) {
                emit sizeHintChanged(topLeft);
                return;
            }
        }
    });
}

void TranscriptBubbleDelegate::updateFonts() const
{
    if (m_captionHeight > 0 && m_baseFont == m_view.font())
        return;
    m_baseFont = m_view.font();
    m_textFont = m_baseFont;
    m_interimFont = m_baseFont;
    m_interimFont.setItalic(true);
    m_captionFont = m_baseFont;
    m_captionFont.setPointSizeF(m_baseFont.pointSizeF() * captionScale);
    m_labelFont = m_captionFont;
    m_labelFont.setWeight(QFont::DemiBold);
    m_captionHeight = QFontMetricsF(m_captionFont).height();
    m_placeholderHeight = QFontMetricsF(m_textFont).height();
    m_layouts.clear();
}

QFont TranscriptBubbleDelegate::textFont(bool interim) const
{
    updateFonts();
    return interim ? m_interimFont : m_textFont;
}

QFont TranscriptBubbleDelegate::captionFont() const
{
    updateFonts();
    return m_captionFont;
}

void TranscriptBubbleDelegate::clearCache()
{
    if (m_layouts.isEmpty())
        return;
    const bool freeing = !m_forgotten.isEmpty();
    m_forgotten.append(std::exchange(m_layouts, {}));
    if (!freeing)
        QTimer::singleShot(0, this, &TranscriptBubbleDelegate::freeForgottenLayouts);
}

void TranscriptBubbleDelegate::freeForgottenLayouts()
{
    int left = layoutsFreedPerTurn;
    while (left > 0 && !m_forgotten.isEmpty()) {
        QHash<QUuid, CachedLayout>& oldest = m_forgotten.first();
        for (auto it = oldest.begin(); left > 0 && it != oldest.end(); --left)
            it = oldest.erase(it);
        if (oldest.isEmpty())
            m_forgotten.removeFirst();
    }
    if (!m_forgotten.isEmpty())
        QTimer::singleShot(0, this, &TranscriptBubbleDelegate::freeForgottenLayouts);
}

TranscriptBubbleDelegate::CachedLayout& TranscriptBubbleDelegate::layoutFor(const QModelIndex& index,
                                                                           double rowWidth) const
{
    updateFonts();
    const int row = index.row();
    const bool interim = m_model.kindAt(row) == RowKind::interim;
    const TranscriptSegment* segment = interim ? nullptr : &m_model.segments().at(row);
    const QString& text = interim ? m_model.interimPartial() : segment->text;
    CachedLayout& cached = m_layouts[interim ? QUuid() : segment->id];
    if (!cached.layout || cached.interim != interim || cached.text != text) {
        cached.text = text;
        cached.interim = interim;
        cached.layout = std::make_shared<TranscriptTextLayout>(text, interim ? m_interimFont : m_textFont);
        cached.width = -1;
    }
    if (cached.width != rowWidth) {
        cached.width = rowWidth;
        // A short text keeps its bubble short; a long one wraps within the bubble's largest width.
        const double maximumWidth = std::max(2 * horizontalPadding + 1, std::floor(rowWidth * maximumWidthShare));
        const double oneRow = cached.layout->sizeThatFits(std::nullopt).width();
        const double textWidth = std::min(maximumWidth - 2 * horizontalPadding, std::ceil(oneRow));
        cached.textSize = QSizeF(textWidth, cached.layout->sizeThatFits(textWidth).height());
    }
    return cached;
}

void TranscriptBubbleDelegate::measureHeader(CachedLayout& cached, const QModelIndex& index) const
{
    const int row = index.row();
    const TranscriptSegment* segment = m_model.kindAt(row) == RowKind::segment ? &m_model.segments().at(row) : nullptr;
    const QString& label = segment ? segment->speakerLabel : TranscriptListModel::interimLabel;
    const QDateTime date = segment ? segment->date : QDateTime();
    if (cached.headerMeasured && cached.label == label && cached.date == date)
        return;
    if (!cached.headerMeasured || cached.date != date) {
        cached.date = date;
        cached.time = date.isValid() ? SpeakerStyle::headerTime(date) : QString();
    }
    cached.label = label;
    const double timeWidth =
        cached.time.isEmpty() ? 0 : headerGap + QFontMetricsF(m_captionFont).horizontalAdvance(cached.time);
    cached.headerWidth = QFontMetricsF(m_labelFont).horizontalAdvance(label) + timeWidth;
    cached.headerMeasured = true;
}

double TranscriptBubbleDelegate::namingRoom(const QModelIndex& index) const
{
    return m_namingControlsHeight > 0 && m_model.isNamingRow(index.row()) ? m_namingControlsHeight + namingSpacing : 0;
}

void TranscriptBubbleDelegate::setNamingControlsHeight(int height)
{
    m_namingControlsHeight = height;
}

TranscriptBubbleDelegate::Geometry TranscriptBubbleDelegate::geometry(const QRectF& fullRow,
                                                                     const QModelIndex& index) const
{
    updateFonts();
    Geometry result;
    const double top = index.row() == 0 ? firstRowTop : 0;
    const QRectF rowRect = fullRow.adjusted(contentPadding, top, -contentPadding, 0);
    if (m_model.kindAt(index.row()) == RowKind::placeholder) {
        result.text = QRectF(rowRect.left(), rowRect.top() + placeholderTop, rowRect.width(), m_placeholderHeight);
        return result;
    }
    CachedLayout& cached = layoutFor(index, rowRect.width());
    measureHeader(cached, index);
    const bool leading = SpeakerStyle::speakerAlignment(cached.label) == SpeakerStyle::Side::leading;
    const double bubbleTop = rowRect.top() + namingRoom(index);
    const double maximumWidth = std::max(2 * horizontalPadding + 1, std::floor(rowRect.width() * maximumWidthShare));
    const double bubbleWidth = std::min(maximumWidth, std::ceil(cached.textSize.width()) + 2 * horizontalPadding);
    const double bubbleHeight = std::ceil(cached.textSize.height()) + 2 * verticalPadding;
    const double headerLeft = leading ? rowRect.left() : rowRect.right() - cached.headerWidth;
    result.header = QRectF(headerLeft, bubbleTop, cached.headerWidth, m_captionHeight);
    const double bubbleLeft = leading ? rowRect.left() : rowRect.right() - bubbleWidth;
    result.bubble = QRectF(bubbleLeft, bubbleTop + m_captionHeight + headerSpacing, bubbleWidth, bubbleHeight);
    result.text = result.bubble.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    return result;
}

QSize TranscriptBubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    (void)option;
    // Every row is measured at each layout of the list: only what the height needs is worked out here.
    updateFonts();
    const int width = std::max(1, m_view.viewport()->width());
    const double top = index.row() == 0 ? firstRowTop : 0;
    double bottom = 0;
    if (m_model.kindAt(index.row()) == RowKind::placeholder) {
        bottom = top + placeholderTop + m_placeholderHeight;
    } else {
        const CachedLayout& cached = layoutFor(index, width - 2 * contentPadding);
        bottom = top + namingRoom(index) + m_captionHeight + headerSpacing
                 + std::ceil(cached.textSize.height()) + 2 * verticalPadding;
    }
    return {width, int(std::ceil(bottom + rowSpacing))};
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
    const RowKind kind = m_model.kindAt(index.row());
    const Geometry g = geometry(QRectF(option.rect), index);
    const QColor secondary = SpeakerStyle::secondaryColor();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (kind == RowKind::placeholder) {
        painter->setFont(m_textFont);
        painter->setPen(secondary);
        painter->drawText(g.text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                          TranscriptListModel::placeholderText);
        painter->restore();
        return;
    }
    const bool interim = kind == RowKind::interim;
    const CachedLayout& cached = layoutFor(index, option.rect.width() - 2 * contentPadding);
    const QColor color = SpeakerStyle::speakerColor(cached.label);

    painter->setFont(m_labelFont);
    painter->setPen(color);
    painter->drawText(g.header, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cached.label);
    if (!cached.time.isEmpty()) {
        painter->setFont(m_captionFont);
        painter->setPen(secondary);
        painter->drawText(g.header, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, cached.time);
    }

    QColor fill = interim ? secondary : color;
    fill.setAlphaF(float(interim ? interimTint : bubbleTint));
    QPainterPath path;
    path.addRoundedRect(g.bubble, cornerRadius, cornerRadius);
    painter->fillPath(path, fill);
    const QColor textColor = interim ? secondary : option.palette.color(QPalette::Text);
    cached.layout->paint(*painter, g.text, textColor);
    painter->restore();
}

std::optional<QString> TranscriptBubbleDelegate::wordAt(const QRectF& rowRect, const QModelIndex& index,
                                                        const QPointF& point) const
{
    if (m_model.kindAt(index.row()) != RowKind::segment)
        return std::nullopt;
    const Geometry g = geometry(rowRect, index);
    const TranscriptTextLayout& layout = *layoutFor(index, rowRect.width() - 2 * contentPadding).layout;
    const std::optional<qsizetype> word = layout.wordAt(g.text, point);
    if (!word)
        return std::nullopt;
    return layout.wordList().at(*word);
}

}  // namespace vesk
