#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMenu;

namespace vesk {

class TranscriptBubbleDelegate;
class TranscriptListModel;

// The transcript as a virtualised list: rows are painted by TranscriptBubbleDelegate from TranscriptListModel, so
// a long meeting costs one row's painting per visible segment, not a widget per segment or word. While on screen
// it scrolls to the bottom whenever the number of segments or the interim text changes, even when the user has
// scrolled up; coming on screen does not scroll it.
// Naming rows get the controls that `namingControls` makes, placed over the row's top: only the naming rows near
// the view have them, made as rows come near and dropped as they go, so that naming a speaker with thousands of
// rows costs the controls of a few. Every naming row keeps room for its controls; the row at the top of the view
// stays where it is when rows turn into naming rows or back. Controls that leave while they hold the focus (the
// naming ends, their row goes, the list starts over) give it to the list, never to the next widget of the window;
// controls made again for the same naming take it back where it was.
class TranscriptListView : public QListView {
    Q_OBJECT
public:
    using NamingControls = std::function<QWidget*(int segmentIndex)>;

    explicit TranscriptListView(QWidget* parent = nullptr);

    // Keeps the top `height` pixels of the view free of rows, for a control laid over that strip.
    void setTopStrip(int height) { setViewportMargins(0, height, 0, 0); }

    // `unchangedRows`: how many rows at the start are known to stand as shown (TranscriptListModel::setTranscript).
    void setTranscript(const QList<TranscriptSegment>& segments, const QString& interimPartial,
                       qsizetype unchangedRows = 0);
    // Shows another meeting's transcript. A list on screen that starts over with more rows than a batch lays them out
    // a batch at a time between the event loop's other work, showing the meeting's last rows meanwhile where its end
    // will be, then goes to its end; later lines are laid out in one pass again. False when the rows stayed (the
    // transcript was the one shown).
    bool openTranscript(const QList<TranscriptSegment>& segments, const QString& interimPartial);
    // Whether an opened transcript's rows are still being laid out.
    bool isOpening() const { return m_opening; }
    // The most rows laid out in one turn of the event loop while a transcript opens.
    static constexpr int openingBatchRows = 100;
    void setNaming(std::optional<qint64> speakerIndex, bool hasMultipleSpeakers);
    void setNamingControls(NamingControls make) { m_namingControls = std::move(make); }
    // The controls of a row; null when it has none.
    QWidget* namingControls(int row) const;
    // How far beyond the viewport, above and below, naming rows have their controls, in viewport heights.
    static constexpr int namingReach = 1;
    // The most rows given controls at once, however small the rows; before the rows are laid out, the meeting's
    // last rows are the ones near the view.
    static constexpr int mostRowsWithControls = 200;
    static constexpr int rowsNearAnEnd = 50;

    TranscriptListModel& transcriptModel() const { return *m_model; }
    TranscriptBubbleDelegate& bubbleDelegate() const { return *m_delegate; }
    // The word under a point of the viewport, as a fix request hands it on; none between words.
    std::optional<QString> fixWordAt(const QPoint& viewportPoint) const;
    // The menu a right click at `viewportPoint` shows (owned by the caller); none off the words.
    std::unique_ptr<QMenu> wordMenuAt(const QPoint& viewportPoint);

signals:
    void segmentTapped(int segmentIndex);
    // A tap on the list where no segment row is.
    void backgroundTapped();
    void wordFixRequested(const QString& word);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Where the focus was inside controls that left: the naming, the widget (by name) and its caret.
    struct HeldFocus {
        std::optional<qint64> speaker;
        QString widget;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };

    // A row and where its top stood in the viewport.
    struct TopRow {
        QPersistentModelIndex index;
        int offset = 0;
    };

    // Rows turned into naming rows or back: their heights change.
    void relayNamingRows();
    // Gives the naming rows near the view their controls and takes them from the rows that are no longer near or
    // no longer named.
    void placeNamingControls();
    void placeNamingControlsLater();
    // The naming rows keep room for controls of the height the controls made have.
    void measureNamingControls();
    void dropNamingControls(const QPersistentModelIndex& index);
    // The first and last row near the view; none without rows.
    std::optional<std::pair<int, int>> rowsNearView() const;
    std::optional<TopRow> topRow() const;
    void keepTopRow(const std::optional<TopRow>& top);
    void scrollToEnd();
    // Ends an opening: one pass lays out every row again from here on.
    void endOpening();
    // The meeting's last rows, as many as fill the viewport, painted from its bottom up.
    void paintLastRows();
    void holdFocusOf(int first, int last);
    void restoreHeldFocus();

    TranscriptListModel* m_model = nullptr;
    TranscriptBubbleDelegate* m_delegate = nullptr;
    NamingControls m_namingControls;
    QList<QPersistentModelIndex> m_rowsWithControls;
    bool m_placementQueued = false;
    std::optional<TopRow> m_topBeforeNaming;
    std::optional<HeldFocus> m_heldFocus;
    int m_startsOver = 0;  // the times the list started over
    bool m_opening = false;
};

}  // namespace vesk
