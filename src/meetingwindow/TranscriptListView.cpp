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
    // Where the rows stood is read before the naming rows change, while the layout is still theirs.
    connect(m_model, &TranscriptListModel::namingRowsAboutToChange, this, [this] { m_topBeforeNaming = topRow(); });
    connect(m_model, &TranscriptListModel::namingRowsChanged, this, &TranscriptListView::relayNamingRows);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_delegate->clearCache();
        ++m_startsOver;
    });
    // The list starting over deletes every row's controls.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { holdFocusOf(0, m_model->rowCount() - 1); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TranscriptListView::restoreHeldFocus);
    // New rows are laid out on the next turn of the event loop; the controls follow them there.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TranscriptListView::placeNamingControlsLater);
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

void TranscriptListView::relayNamingRows()
{
    const std::optional<TopRow> top = m_topBeforeNaming ? std::exchange(m_topBeforeNaming, std::nullopt) : topRow();
    // The rows near the view as they stand get or lose their controls first: those made give the naming rows
    // their height.
    placeNamingControls();
    doItemsLayout();
    keepTopRow(top);
    // Laid out anew, other rows may have come near.
    placeNamingControls();
    restoreHeldFocus();
}

void TranscriptListView::placeNamingControls()
{
    m_placementQueued = false;
    const std::optional<std::pair<int, int>> near = rowsNearView();
    const auto wanted = [&](int row) {
        return m_namingControls && near && row >= near->first && row <= near->second && m_model->isNamingRow(row);
    };
    for (qsizetype i = m_rowsWithControls.size() - 1; i >= 0; --i) {
        const QPersistentModelIndex index = m_rowsWithControls[i];
        // A row removed took its controls with it.
        if (index.isValid() && wanted(index.row()))
            continue;
        if (index.isValid())
            dropNamingControls(index);
        m_rowsWithControls.removeAt(i);
    }
    if (!near || !m_namingControls || !m_model->namingSpeaker())
        return;
    for (int row = near->first; row <= near->second; ++row) {
        const QModelIndex index = m_model->index(row);
        if (!m_model->isNamingRow(row) || indexWidget(index))
            continue;
        setIndexWidget(index, m_namingControls(row));
        m_rowsWithControls.append(index);
    }
    measureNamingControls();
}

void TranscriptListView::placeNamingControlsLater()
{
    if (m_placementQueued || !m_model->namingSpeaker())
        return;
    m_placementQueued = true;
    QMetaObject::invokeMethod(this, &TranscriptListView::placeNamingControls, Qt::QueuedConnection);
}

void TranscriptListView::measureNamingControls()
{
    if (m_rowsWithControls.isEmpty())
        return;
    QWidget* controls = indexWidget(m_rowsWithControls.first());
    if (!controls)
        return;
    // The controls of one naming are alike: one measure holds for every naming row, those without controls too.
    const int width = viewport()->width();
    const int measured = controls->hasHeightForWidth() ? controls->heightForWidth(width) : -1;
    const int height = measured > 0 ? measured : controls->sizeHint().height();
    if (height == m_delegate->namingControlsHeight())
        return;
    m_delegate->setNamingControlsHeight(height);
    scheduleDelayedItemsLayout();
}

void TranscriptListView::dropNamingControls(const QPersistentModelIndex& index)
{
    holdFocusOf(index.row(), index.row());
    QWidget* old = indexWidget(index);
    setIndexWidget(index, nullptr);
    if (old) {
        // The view deletes it later; it leaves the window now.
        old->hide();
        old->setParent(nullptr);
    }
}

std::optional<std::pair<int, int>> TranscriptListView::rowsNearView() const
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return std::nullopt;
    const std::optional<TopRow> top = topRow();
    // Rows not laid out yet (an opening's batches) are shown from the meeting's end.
    if (!top)
        return std::pair{std::max(0, rows - rowsNearAnEnd), rows - 1};
    const int reach = namingReach * viewport()->height();
    const int bottom = viewport()->height() + reach;
    int first = top->index.row();
    int last = first;
    while (first > 0 && last - first < mostRowsWithControls
           && visualRect(m_model->index(first - 1)).bottom() >= -reach)
        --first;
    while (last + 1 < rows && last - first < mostRowsWithControls && visualRect(m_model->index(last + 1)).top() <= bottom)
        ++last;
    return std::pair{first, last};
}

std::optional<TranscriptListView::TopRow> TranscriptListView::topRow() const
{
    if (m_opening)
        return std::nullopt;
    // Where the rows stood as last shown, by a layout still to come if one is due.
    const_cast<TranscriptListView*>(this)->executeDelayedItemsLayout();
    const QModelIndex index = indexAt(QPoint(viewport()->width() / 2, 0));
    if (!index.isValid())
        return std::nullopt;
    return TopRow{index, visualRect(index).top()};
}

void TranscriptListView::keepTopRow(const std::optional<TopRow>& top)
{
    if (!top || !top->index.isValid())
        return;
    const QRect rect = visualRect(top->index);
    if (rect.isValid())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top() - top->offset);
}

void TranscriptListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Rows that come near get their controls; those that went far lose theirs, and with them the focus, which
    // another row of the same naming takes.
    if (m_model->namingSpeaker() || !m_rowsWithControls.isEmpty()) {
        placeNamingControls();
        restoreHeldFocus();
    }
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
    for (qsizetype i = 0; focus && i < m_rowsWithControls.size(); ++i) {
        const int row = m_rowsWithControls[i].row();
        if (row < first || row > last)
            continue;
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
    for (const QPersistentModelIndex& index : std::as_const(m_rowsWithControls)) {
        QWidget* controls = index.isValid() ? indexWidget(index) : nullptr;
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
    // Row heights follow the width; a new width lays the rows out again, and other rows may come near.
    scheduleDelayedItemsLayout();
    placeNamingControlsLater();
}

}  // namespace vesk
