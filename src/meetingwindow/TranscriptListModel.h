#pragma once

#include "meeting/TranscriptSegment.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// The rows of the transcript list: one per segment in order, then the interim text while there is one; a single
// placeholder row while both are empty. Updates arrive as whole transcripts; an append becomes an insertion of the
// new rows and a relabel a change of the rows it touched, so the view keeps its place and its cached row sizes.
class TranscriptListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { segment, interim, placeholder };
    enum Role { kindRole = Qt::UserRole + 1, speakerLabelRole, dateRole, namingRole, segmentIDRole };
    static const QString placeholderText;
    // The interim row's speaker label: one ellipsis character.
    static const QString interimLabel;

    using QAbstractListModel::QAbstractListModel;

    void setTranscript(const QList<TranscriptSegment>& segments, const QString& interimPartial);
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
    // Rows that turned into naming rows or back.
    void namingRowsChanged();

private:
    bool showsPlaceholder() const { return m_segments.isEmpty() && m_interim.isEmpty(); }
    void emitRowsChanged(int first, int last);

    QList<TranscriptSegment> m_segments;
    QString m_interim;
    std::optional<qint64> m_namingSpeaker;
    bool m_hasMultipleSpeakers = false;
};

}  // namespace vesk
