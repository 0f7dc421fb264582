#include "meetingwindow/TranscriptListView.h"

#include "meetingwindow/TappableTranscriptText.h"
#include "meetingwindow/TranscriptBubbleDelegate.h"
#include "meetingwindow/TranscriptListModel.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <utility>

namespace vesk {

TranscriptListView::TranscriptListView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("transcriptList"));
    m_model = new TranscriptListModel(this);
    m_delegate = new TranscriptBubbleDelegate(*this, *m_model);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    connect(m_model, &TranscriptListModel::namingRowsChanged, this, &TranscriptListView::syncNamingControls);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_delegate->clearCache();
        ++m_startsOver;
    });
    // The list starting over deletes every row's controls.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { holdFocusOf(0, m_model->rowCount() - 1); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TranscriptListView::restoreHeldFocus);
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { syncNamingControls(first, last); });
}

void TranscriptListView::setTranscript(const QList<TranscriptSegment>& segments, const QString& interimPartial,
                                       qsizetype unchangedRows)
{
    const bool moves = segments.size() != m_model->segments().size() || interimPartial != m_model->interimPartial();
    m_model->setTranscript(segments, interimPartial, unchangedRows);
    // A line coming while an opened transcript is still laid out ends that: the line is followed as ever.
    if (m_opening && moves)
        endOpening();
    // Only a list on screen follows the transcript; one that comes on screen starts where it is.
    if (moves && isVisible())
        scrollToEnd();
}

bool TranscriptListView::openTranscript(const QList<TranscriptSegment>& segments, const QString& interimPartial)
{
    const int startsOver = m_startsOver;
    const bool moves = segments.size() != m_model->segments().size() || interimPartial != m_model->interimPartial();
    m_model->setTranscript(segments, interimPartial);
    const bool startedOver = m_startsOver != startsOver;
    if (startedOver && isVisible() && m_model->rowCount() > openingBatchRows) {
        // The start over has asked for a layout already; it runs in batches from the first row on.
        m_opening = true;
        setBatchSize(openingBatchRows);
        setLayoutMode(QListView::Batched);
        // So many rows need the scroll bar: shown from the first paint, it leaves the rows the width they end with.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        viewport()->update();
    } else {
        if (m_opening && moves)
            endOpening();
        if (moves && isVisible())
            scrollToEnd();
    }
    return startedOver;
}

void TranscriptListView::endOpening()
{
    m_opening = false;
    setLayoutMode(QListView::SinglePass);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->update();
}

void TranscriptListView::timerEvent(QTimerEvent* event)
{
    QListView::timerEvent(event);
    if (!m_opening)
        return;
    // The batches are done once the last row has its place.
    const int rows = m_model->rowCount();
    if (rows > 0 && !rectForIndex(m_model->index(rows - 1)).isValid())
        return;
    endOpening();
    scrollToBottom();
}

void TranscriptListView::paintEvent(QPaintEvent* event)
{
    if (m_opening)
        paintLastRows();
    else
        QListView::paintEvent(event);
}

void TranscriptListView::paintLastRows()
{
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int width = viewport()->width();
    int bottom = viewport()->height();
    for (int row = m_model->rowCount() - 1; row >= 0 && bottom > 0; --row) {
        const QModelIndex index = m_model->index(row);
        const int height = itemDelegate()->sizeHint(option, index).height();
        option.rect = QRect(0, bottom - height, width, height);
        itemDelegate()->paint(&painter, option, index);
        bottom -= height + spacing();
    }
}

void TranscriptListView::setNaming(std::optional<qint64> speakerIndex, bool hasMultipleSpeakers)
{
    m_model->setNaming(speakerIndex, hasMultipleSpeakers);
}

void TranscriptListView::scrollToEnd()
{
    // Laid out now, so that the bottom is the bottom of the rows just added.
    doItemsLayout();
    scrollToBottom();
}

void TranscriptListView::syncNamingControls(int first, int last)
{
    bool changed = false;
    for (int row = std::max(0, first); row <= last && row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        const bool wanted = m_model->isNamingRow(row) && m_namingControls;
        QWidget* old = indexWidget(index);
        if (wanted == (old != nullptr))
            continue;
        holdFocusOf(row, row);
        setIndexWidget(index, wanted ? m_namingControls(row) : nullptr);
        if (old) {
            // The view deletes it later; it leaves the window now.
            old->hide();
            old->setParent(nullptr);
        }
        changed = true;
    }
    if (changed) {
        // The rows' heights include their controls.
        doItemsLayout();
    }
    restoreHeldFocus();
}

QWidget* TranscriptListView::namingControls(int row) const
{
    return row >= 0 && row < m_model->rowCount() ? indexWidget(m_model->index(row)) : nullptr;
}

void TranscriptListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    holdFocusOf(start, end);
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void TranscriptListView::holdFocusOf(int first, int last)
{
    QWidget* focus = window()->focusWidget();
    for (int row = std::max(0, first); focus && row <= last; ++row) {
        QWidget* controls = namingControls(row);
        if (!controls || !controls->isAncestorOf(focus))
            continue;
        // The speaker whose naming the controls were made for.
        const std::optional<qint64> speaker =
            row < m_model->segments().size() ? m_model->segments()[row].themSpeakerIndex : std::nullopt;
        HeldFocus held{speaker, focus->objectName()};
        if (const auto* line = qobject_cast<const QLineEdit*>(focus)) {
            held.cursor = line->cursorPosition();
            held.selectionStart = line->selectionStart();
            held.selectionLength = line->selectionLength();
        }
        m_heldFocus = held;
        setFocus(Qt::OtherFocusReason);
        return;
    }
}

void TranscriptListView::restoreHeldFocus()
{
    if (!m_heldFocus)
        return;
    const HeldFocus held = *std::exchange(m_heldFocus, std::nullopt);
    // Another speaker's naming, or none: the focus stays on the list.
    if (held.speaker != m_model->namingSpeaker() || held.widget.isEmpty())
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QWidget* controls = namingControls(row);
        QWidget* target = controls ? controls->findChild<QWidget*>(held.widget) : nullptr;
        if (!target)
            continue;
        target->setFocus(Qt::OtherFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(target)) {
            const bool caretAtStart = held.cursor == held.selectionStart;
            if (held.selectionLength <= 0)
                line->setCursorPosition(held.cursor);
            else if (caretAtStart)
                line->setSelection(held.selectionStart + held.selectionLength, -held.selectionLength);
            else
                line->setSelection(held.selectionStart, held.selectionLength);
        }
        return;
    }
}

std::optional<QString> TranscriptListView::fixWordAt(const QPoint& viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return std::nullopt;
    const std::optional<QString> word = m_delegate->wordAt(QRectF(visualRect(index)), index, QPointF(viewportPoint));
    if (!word)
        return std::nullopt;
    return TranscriptTextLayout::fixRequestText(*word);
}

std::unique_ptr<QMenu> TranscriptListView::wordMenuAt(const QPoint& viewportPoint)
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return nullptr;
    const std::optional<QString> word = m_delegate->wordAt(QRectF(visualRect(index)), index, QPointF(viewportPoint));
    if (!word)
        return nullptr;
    QPointer<TranscriptListView> self(this);
    return TappableTranscriptText::wordMenu(this, *word, index.data(Qt::DisplayRole).toString(),
                                            [self](const QString& fix) {
                                                if (self)
                                                    emit self->wordFixRequested(fix);
                                            });
}

void TranscriptListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && m_model->kindAt(index.row()) == TranscriptListModel::RowKind::segment)
        emit segmentTapped(index.row());
    else
        emit backgroundTapped();
}

void TranscriptListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (std::unique_ptr<QMenu> menu = wordMenuAt(event->pos()))
        menu->exec(event->globalPos());
}

void TranscriptListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Row heights follow the width; a new width lays the rows out again.
    scheduleDelayedItemsLayout();
}

}  // namespace vesk
