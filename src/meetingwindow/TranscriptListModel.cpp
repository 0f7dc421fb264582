#include "meetingwindow/TranscriptListModel.h"

#include "meetingwindow/SpeakerStyle.h"

namespace vesk {

const QString TranscriptListModel::placeholderText = QStringLiteral("Transcript will appear here while recording.");
const QString TranscriptListModel::interimLabel = QStringLiteral("\u2026");

TranscriptListModel::RowKind TranscriptListModel::kindAt(int row) const
{
    if (showsPlaceholder())
        return RowKind::placeholder;
    return row < m_segments.size() ? RowKind::segment : RowKind::interim;
}

bool TranscriptListModel::isNamingRow(int row) const
{
    if (!m_namingSpeaker || row < 0 || row >= m_segments.size())
        return false;
    const TranscriptSegment& segment = m_segments[row];
    return segment.themSpeakerIndex == m_namingSpeaker && SpeakerStyle::canNameSpeaker(segment, m_hasMultipleSpeakers);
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

void TranscriptListModel::emitRowsChanged(int first, int last)
{
    if (first <= last)
        emit dataChanged(index(first), index(last));
}

void TranscriptListModel::setTranscript(const QList<TranscriptSegment>& segments, const QString& interimPartial)
{
    if (segments.isSharedWith(m_segments) && interimPartial == m_interim)
        return;
    const qsizetype common = std::min(m_segments.size(), segments.size());
    bool sameRows = showsPlaceholder() == (segments.isEmpty() && interimPartial.isEmpty());
    for (qsizetype i = 0; sameRows && i < common; ++i)
        sameRows = m_segments[i].id == segments[i].id;
    if (!sameRows) {
        // Rows replaced or reordered (another meeting, a final transcript): the list starts over.
        beginResetModel();
        m_segments = segments;
        m_interim = interimPartial;
        endResetModel();
        emit namingRowsChanged();
        return;
    }
    if (segments.isEmpty() && interimPartial.isEmpty()) {
        m_segments = segments;
        m_interim = interimPartial;
        return;  // the placeholder stays
    }

    // Rows both lists hold: report the span whose content changed (a relabel, a word fix).
    int firstChanged = -1;
    int lastChanged = -1;
    for (qsizetype i = 0; i < common; ++i) {
        if (m_segments[i] == segments[i])
            continue;
        if (firstChanged < 0)
            firstChanged = int(i);
        lastChanged = int(i);
    }
    const bool hadInterim = !m_interim.isEmpty();
    // The interim row sits after the segments; it leaves before the segment rows move and comes back after.
    if (hadInterim && (segments.size() != m_segments.size() || interimPartial.isEmpty())) {
        const int row = int(m_segments.size());
        beginRemoveRows({}, row, row);
        m_interim.clear();
        endRemoveRows();
    }
    if (segments.size() > m_segments.size()) {
        beginInsertRows({}, int(m_segments.size()), int(segments.size()) - 1);
        m_segments = segments;
        endInsertRows();
    } else if (segments.size() < m_segments.size()) {
        beginRemoveRows({}, int(segments.size()), int(m_segments.size()) - 1);
        m_segments = segments;
        endRemoveRows();
    } else {
        m_segments = segments;
    }
    emitRowsChanged(firstChanged, lastChanged);
    if (!interimPartial.isEmpty()) {
        const int row = int(m_segments.size());
        if (m_interim.isEmpty()) {
            beginInsertRows({}, row, row);
            m_interim = interimPartial;
            endInsertRows();
        } else if (m_interim != interimPartial) {
            m_interim = interimPartial;
            emitRowsChanged(row, row);
        }
    }
    if (firstChanged >= 0 && m_namingSpeaker)
        emit namingRowsChanged();
}

void TranscriptListModel::setNaming(std::optional<qint64> speakerIndex, bool hasMultipleSpeakers)
{
    if (m_namingSpeaker == speakerIndex && m_hasMultipleSpeakers == hasMultipleSpeakers)
        return;
    m_namingSpeaker = speakerIndex;
    m_hasMultipleSpeakers = hasMultipleSpeakers;
    if (!m_segments.isEmpty())
        emitRowsChanged(0, int(m_segments.size()) - 1);
    emit namingRowsChanged();
}

}  // namespace vesk
