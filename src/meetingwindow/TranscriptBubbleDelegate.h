#pragma once

#include "meetingwindow/TranscriptTextLayout.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <QUuid>
#include <memory>

class QAbstractItemView;

namespace vesk {

class TranscriptListModel;

// Paints the rows of TranscriptListModel as chat bubbles: the speaker's header line, then the segment's words
// flowed by TranscriptTextLayout on a rounded rectangle of the speaker's colour, kept to the speaker's side. The
// interim row is the same bubble in italics and the secondary colour; the placeholder is a centred line. A naming
// row keeps its bubble below the naming controls the view places over the row's top; every naming row has room
// for them, whether the view has made its controls yet or not, so that controls made as rows come into view move
// no row.
class TranscriptBubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 10;
    static constexpr double verticalPadding = 6;
    static constexpr double cornerRadius = 12;
    static constexpr double headerSpacing = 2;
    static constexpr double rowSpacing = 10;
    static constexpr double namingSpacing = 6;
    static constexpr double placeholderTop = 40;
    // The list's content padding; the first row clears the copy button over the list's corner.
    static constexpr double contentPadding = 12;
    static constexpr double firstRowTop = contentPadding + 28;
    static constexpr double bubbleTint = 0.16;
    static constexpr double interimTint = 0.1;
    // A bubble takes at most this share of the row's width.
    static constexpr double maximumWidthShare = 0.75;

    struct Geometry {
        QRectF header;
        QRectF bubble;
        QRectF text;
    };

    TranscriptBubbleDelegate(QAbstractItemView& view, const TranscriptListModel& model);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Where a row's header, bubble and text lie within `rowRect`.
    Geometry geometry(const QRectF& rowRect, const QModelIndex& index) const;
    // The word of a segment row under `point`, as a fix request would hand it on; none between words.
    std::optional<QString> wordAt(const QRectF& rowRect, const QModelIndex& index, const QPointF& point) const;
    QFont textFont(bool interim) const;
    QFont captionFont() const;
    // The height of a naming row's controls at the view's width; 0 before any are made. Every naming row keeps
    // that much room above its bubble. The view lays its rows out again after a change.
    void setNamingControlsHeight(int height);
    int namingControlsHeight() const { return m_namingControlsHeight; }
    // Forgets the laid-out texts (the list starts over). A long transcript's layouts take a while to free: they are
    // freed a batch at a time on later turns of the event loop, so that the rows shown next are painted first.
    void clearCache();
    // The most forgotten layouts freed in one turn of the event loop.
    static constexpr int layoutsFreedPerTurn = 250;

private:
    // A row's laid-out words and its measures, kept while its text, label and the row width stay the same: a
    // growing transcript lays all its rows out again at each append, and that must not measure them again. The
    // header (label and time) is measured only where a row is placed or painted, never to lay the list out: a
    // speaker renamed changes the header of rows all through the meeting, of which only those shown are measured.
    struct CachedLayout {
        QString text;
        QString label;
        QDateTime date;
        QString time;
        bool headerMeasured = false;
        bool interim = false;
        std::shared_ptr<TranscriptTextLayout> layout;
        double width = -1;  // the row width the measures below are for
        QSizeF textSize;
        double headerWidth = 0;
    };
    CachedLayout& layoutFor(const QModelIndex& index, double rowWidth) const;
    void measureHeader(CachedLayout& cached, const QModelIndex& index) const;
    double namingRoom(const QModelIndex& index) const;
    void updateFonts() const;
    void freeForgottenLayouts();

    QAbstractItemView& m_view;
    const TranscriptListModel& m_model;
    mutable QHash<QUuid, CachedLayout> m_layouts;  // by segment id; the interim row under the null id
    QList<QHash<QUuid, CachedLayout>> m_forgotten;  // caches cleared whose layouts are not freed yet, oldest first
    mutable QFont m_baseFont;  // the view's font the ones below derive from
    mutable QFont m_textFont;
    mutable QFont m_interimFont;
    mutable QFont m_captionFont;
    mutable QFont m_labelFont;
    mutable double m_captionHeight = 0;
    mutable double m_placeholderHeight = 0;
    int m_namingControlsHeight = 0;
};

}  // namespace vesk
