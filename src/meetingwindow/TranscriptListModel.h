#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QString>
#include <optional>

namespace vesk {

// The rows of the transcript list: one per segment in order, then the interim text while there is one; a single
// placeholder row while both are empty. Updates arrive as whole transcripts and are matched by row identifier: a
// row added anywhere is inserted, a row gone is removed, a row whose content changed (a relabel, a merge, a word
// fix) is reported changed, each run of rows with one notice, so the view keeps its place and its cached row sizes.
// More runs than `mostChangeNotices` (a speaker renamed whose rows lie all through the meeting) are told in one
// notice from the first to the last, never one per row. A notice of rows whose words all stayed names only the
// roles of their header.
// The model keeps rows of its own, changed in place, so that the transcript's list is not shared and grows by a
// line without being copied; only a start over takes the list as given, which the transcript's next change then
// copies once.
class TranscriptListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { segment, interim, placeholder };
    enum Role { kindRole = Qt::UserRole + 1, speakerLabelRole, dateRole, namingRole, segmentIDRole };
    static const QString placeholderText;
    static constexpr qsizetype mostChangeNotices = 8;
    // The interim row's speaker label: one ellipsis character.
    static const QString interimLabel;

    using QAbstractListModel::QAbstractListModel;

    // `unchangedRows`: how many rows at the start are known to stand as the model shows them (the transcript's
    // revisions tell); only the rows after them are compared.
    void setTranscript(const QList<TranscriptSegment>& segments, const QString& interimPartial,
                       qsizetype unchangedRows = 0);
    // The remote speaker being named; its rows become naming rows when several remote speakers are told apart.
    void setNaming(std::optional<qint64> speakerIndex, bool hasMultipleSpeakers);

    const QList<TranscriptSegment>& segments() const { return m_segments; }
    const QString& interimPartial() const { return m_interim; }
    const std::optional<qint64>& namingSpeaker() const { return m_namingSpeaker; }
    RowKind kindAt(int row) const;
    bool isNamingRow(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // The naming begins, ends or passes to another speaker: rows are about to turn into naming rows or back.
    void namingRowsAboutToChange();
    // Rows `first` to `last` may have turned into naming rows or back; their content did not change.
    void namingRowsChanged(int first, int last);

private:
    // How the rows shown line up with a new transcript: the rows kept at its start and at its end, and the
    // identifiers between them.
    struct RowMatch {
        qsizetype head = 0;
        qsizetype tail = 0;
        QSet<QUuid> incoming;
    };
    std::optional<RowMatch> matchRows(const QList<TranscriptSegment>& segments, qsizetype unchangedRows) const;
    // The first and last row whose content changed, and of those that turned into naming rows or back; none when
    // no row did.
    struct ChangedRows {
        qsizetype first = -1;
        qsizetype last = -1;
        qsizetype namingFirst = -1;
        qsizetype namingLast = -1;
        bool wordsChanged = false;
    };
    // Removes and inserts rows as matched, then takes in and reports the rows whose content changed from
    // `unchangedRows` on.
    ChangedRows updateRows(const QList<TranscriptSegment>& segments, const RowMatch& match, qsizetype unchangedRows);
    // The interim row after the segment rows: inserted, updated or removed (an empty text).
    void showInterim(const QString& interimPartial);
    static bool namingRowWith(const TranscriptSegment& segment, std::optional<qint64> speakerIndex,
                              bool hasMultipleSpeakers);
    bool showsPlaceholder() const { return m_segments.isEmpty() && m_interim.isEmpty(); }
    void emitRowsChanged(int first, int last, const QList<int>& roles = {});

    QList<TranscriptSegment> m_segments;
    QString m_interim;
    std::optional<qint64> m_namingSpeaker;
    bool m_hasMultipleSpeakers = false;
};

}  // namespace vesk
