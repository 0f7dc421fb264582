#include "meetingwindow/TranscriptListModel.h"

#include "meetingwindow/SpeakerStyle.h"

#include <algorithm>
#include <utility>

namespace vesk {

const QString TranscriptListModel::placeholderText = QStringLiteral("Transcript will appear here while recording.");
const QString TranscriptListModel::interimLabel = QStringLiteral("\u2026");

TranscriptListModel::RowKind TranscriptListModel::kindAt(int row) const
{
    if (showsPlaceholder())
        return RowKind::placeholder;
    return row < m_segments.size() ? RowKind::segment : RowKind::interim;
}

bool TranscriptListModel::namingRowWith(const TranscriptSegment& segment, std::optional<qint64> speakerIndex,
                                        bool hasMultipleSpeakers)
{
    return speakerIndex && segment.themSpeakerIndex == speakerIndex
           && SpeakerStyle::canNameSpeaker(segment, hasMultipleSpeakers);
}

bool TranscriptListModel::isNamingRow(int row) const
{
    return row >= 0 && row < m_segments.size() && namingRowWith(m_segments[row], m_namingSpeaker, m_hasMultipleSpeakers);
}

int TranscriptListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (showsPlaceholder())
        return 1;
    return int(m_segments.size()) + (m_interim.isEmpty() ? 0 : 1);
}

QVariant TranscriptListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const RowKind kind = kindAt(row);
    switch (role) {
    case kindRole:
        return int(kind);
    case namingRole:
        return isNamingRow(row);
    case Qt::DisplayRole:
        if (kind == RowKind::placeholder)
            return placeholderText;
        return kind == RowKind::interim ? m_interim : m_segments[row].text;
    case Qt::AccessibleTextRole:
        // A screen reader reads a row as one text: who spoke belongs to it, as the bubble shows it above the text.
        if (kind == RowKind::placeholder)
            return placeholderText;
        return kind == RowKind::interim ? interimLabel + QStringLiteral(": ") + m_interim
                                        : m_segments[row].speakerLabel + QStringLiteral(": ") + m_segments[row].text;
    case speakerLabelRole:
        if (kind == RowKind::placeholder)
            return {};
        return kind == RowKind::interim ? interimLabel : m_segments[row].speakerLabel;
    case dateRole:
        return kind == RowKind::segment ? QVariant(m_segments[row].date) : QVariant();
    case segmentIDRole:
        return kind == RowKind::segment ? QVariant(m_segments[row].id) : QVariant();
    default:
        return {};
    }
}

void TranscriptListModel::emitRowsChanged(int first, int last, const QList<int>& roles)
{
    if (first <= last)
        emit dataChanged(index(first), index(last), roles);
}

std::optional<TranscriptListModel::RowMatch> TranscriptListModel::matchRows(const QList<TranscriptSegment>& segments,
                                                                           qsizetype unchangedRows) const
{
    // The rows both lists hold at their ends stay; between them, rows the new list no longer holds leave, rows it
    // brings are inserted where they stand, and the rest stay in their order. Rows that change order, or a new
    // list that holds none of the rows shown (another meeting), are not matched.
    const qsizetype oldCount = m_segments.size();
    const qsizetype newCount = segments.size();
    RowMatch match;
    match.head = std::min({unchangedRows, oldCount, newCount});
    while (match.head < oldCount && match.head < newCount && m_segments[match.head].id == segments[match.head].id)
        ++match.head;
    while (match.tail < oldCount - match.head && match.tail < newCount - match.head
           && m_segments[oldCount - 1 - match.tail].id == segments[newCount - 1 - match.tail].id)
        ++match.tail;
    match.incoming.reserve(newCount - match.tail - match.head);
    for (qsizetype i = match.head; i < newCount - match.tail; ++i)
        match.incoming.insert(segments[i].id);
    QList<QUuid> staying;
    for (qsizetype i = match.head; i < oldCount - match.tail; ++i)
        if (match.incoming.contains(m_segments[i].id))
            staying.append(m_segments[i].id);
    if (match.head + match.tail == 0 && staying.isEmpty() && oldCount > 0)
        return std::nullopt;
    qsizetype inOrder = 0;
    for (qsizetype i = match.head; i < newCount - match.tail && inOrder < staying.size(); ++i)
        if (segments[i].id == staying[inOrder])
            ++inOrder;
    if (inOrder != staying.size())
        return std::nullopt;
    return match;
}

TranscriptListModel::ChangedRows TranscriptListModel::updateRows(const QList<TranscriptSegment>& segments,
                                                                  const RowMatch& match, qsizetype unchangedRows)
{
    const qsizetype oldEnd = m_segments.size() - match.tail;
    const qsizetype newEnd = segments.size() - match.tail;
    // Rows leave from the last, each run with one notice.
    for (qsizetype i = oldEnd - 1; i >= match.head;) {
        if (match.incoming.contains(m_segments[i].id)) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first - 1 >= match.head && !match.incoming.contains(m_segments[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_segments.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    // Then the new rows come in where they stand; the rows that stay are in their places between them.
    for (qsizetype i = match.head; i < newEnd;) {
        const bool atEnd = i >= m_segments.size();
        if (!atEnd && m_segments[i].id == segments[i].id) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < newEnd && (atEnd || segments[last + 1].id != m_segments[i].id))
            ++last;
        beginInsertRows({}, int(i), int(last));
        m_segments.insert(i, last - i + 1, TranscriptSegment());
        for (qsizetype k = i; k <= last; ++k)
            m_segments[k] = segments[k];
        endInsertRows();
        i = last + 1;
    }
    // Every row now has its place: the ones whose content changed are taken in and told, a run of rows in one
    // notice; where that would take more than a few notices (a speaker renamed whose rows lie all through the
    // meeting), in one notice from the first to the last.
    ChangedRows changed;
    QList<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype i = std::min(unchangedRows, m_segments.size()); i < m_segments.size(); ++i) {
        const TranscriptSegment& incoming = segments.at(i);
        if (m_segments.at(i).sameAs(incoming))
            continue;
        const bool wasNaming = isNamingRow(int(i));
        changed.wordsChanged = changed.wordsChanged || m_segments.at(i).text != incoming.text;
        m_segments[i] = incoming;
        if (changed.first < 0)
            changed.first = i;
        changed.last = i;
        if (!runs.isEmpty() && runs.last().second == i - 1)
            runs.last().second = i;
        else if (runs.size() <= mostChangeNotices)
            runs.append({i, i});
        if (wasNaming != isNamingRow(int(i))) {
            if (changed.namingFirst < 0)
                changed.namingFirst = i;
            changed.namingLast = i;
        }
    }
    if (runs.size() > mostChangeNotices)
        runs = {{changed.first, changed.last}};
    // Rows whose words stayed changed only their header (who spoke, when): the view need not measure them again.
    static const QList<int> labelRoles{speakerLabelRole, dateRole, namingRole, Qt::AccessibleTextRole};
    for (const auto& [first, last] : runs)
        emitRowsChanged(int(first), int(last), changed.wordsChanged ? QList<int>() : labelRoles);
    return changed;
}

void TranscriptListModel::setTranscript(const QList<TranscriptSegment>& segments, const QString& interimPartial,
                                        qsizetype unchangedRows)
{
    const bool placeholderNow = segments.isEmpty() && interimPartial.isEmpty();
    const bool sameSegments = segments.isSharedWith(m_segments)
                              || (segments.size() == m_segments.size() && unchangedRows >= segments.size());
    if (sameSegments && showsPlaceholder() == placeholderNow) {
        // The same segments (only the interim text moves, or nothing): their rows are not looked at.
        if (!placeholderNow)
            showInterim(interimPartial);
        return;
    }
    if (showsPlaceholder() && placeholderNow) {
        m_segments = segments;
        m_interim = interimPartial;
        return;  // the placeholder stays
    }
    const std::optional<RowMatch> match =
        showsPlaceholder() == placeholderNow ? matchRows(segments, unchangedRows) : std::optional<RowMatch>();
    if (!match) {
        // Rows replaced or reordered (another meeting): the list starts over.
        beginResetModel();
        m_segments = segments;
        m_interim = interimPartial;
        endResetModel();
        if (m_namingSpeaker)
            emit namingRowsChanged(0, rowCount() - 1);
        return;
    }
    // The interim row sits after the segments; it leaves before the segment rows move and comes back after.
    if (segments.size() != m_segments.size())
        showInterim(QString());
    const ChangedRows changed = updateRows(segments, *match, unchangedRows);
    showInterim(interimPartial);
    // A relabel can turn a row into one that can be named, or back.
    if (changed.namingFirst >= 0)
        emit namingRowsChanged(int(changed.namingFirst), int(changed.namingLast));
}

void TranscriptListModel::showInterim(const QString& interimPartial)
{
    const int row = int(m_segments.size());
    if (interimPartial.isEmpty()) {
        if (m_interim.isEmpty())
            return;
        beginRemoveRows({}, row, row);
        m_interim.clear();
        endRemoveRows();
    } else if (m_interim.isEmpty()) {
        beginInsertRows({}, row, row);
        m_interim = interimPartial;
        endInsertRows();
    } else if (m_interim != interimPartial) {
        m_interim = interimPartial;
        emitRowsChanged(row, row);
    }
}

void TranscriptListModel::setNaming(std::optional<qint64> speakerIndex, bool hasMultipleSpeakers)
{
    if (m_namingSpeaker == speakerIndex && m_hasMultipleSpeakers == hasMultipleSpeakers)
        return;
    // No row's content changes: only the rows from the first to the last that gain or lose their naming controls
    // are told, once, so that the view places or takes away those controls and lays the list out once.
    qsizetype first = -1;
    qsizetype last = -1;
    // Read only: the rows stay shared with the transcript's list, which the next line then leaves to the model.
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const TranscriptSegment& segment = m_segments.at(i);
        if (namingRowWith(segment, m_namingSpeaker, m_hasMultipleSpeakers)
            == namingRowWith(segment, speakerIndex, hasMultipleSpeakers))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0)
        emit namingRowsAboutToChange();
    m_namingSpeaker = speakerIndex;
    m_hasMultipleSpeakers = hasMultipleSpeakers;
    if (first >= 0)
        emit namingRowsChanged(int(first), int(last));
}

}  // namespace vesk
