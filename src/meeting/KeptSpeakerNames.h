#pragma once

#include "meeting/TranscriptSegment.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace vesk {

// A stretch of the recording, in seconds since the epoch; `end` > `start`.
struct Stretch {
    double start = 0;
    double end = 0;
    bool operator==(const Stretch&) const = default;
};

// Disjoint stretches in ascending order.
namespace Stretches {
QList<Stretch> unite(QList<Stretch> stretches);
QList<Stretch> intersect(const QList<Stretch>& a, const QList<Stretch>& b);
double length(const QList<Stretch>& stretches);
}  // namespace Stretches

// The names the user gave remote speakers, with the stretches of the recording their lines covered, kept when a
// new labelling of the saved audio begins: that labelling gives every voice a new number, and each name then goes
// to the number that took over its stretches, when one clearly did.
class KeptSpeakerNames {
public:
    struct Name {
        QString name;
        std::optional<QString> clientID;
        QSet<qint64> ids;         // the speaker numbers that showed it
        QList<Stretch> stretches;  // what their lines covered
        bool late = false;         // given after the names were first kept
    };
    // A name the new labelling gives a number.
    struct Move {
        QString name;
        std::optional<QString> clientID;
        qint64 id = 0;
    };
    // A name the user must look at again: given to no number, or given while some of its lines went to `elsewhere`.
    struct Notice {
        QString name;
        std::optional<qint64> elsewhere;
        bool operator==(const Notice&) const = default;
    };
    struct Decision {
        QList<Move> moves;
        QList<Notice> notices;
    };

    // The named remote speakers of `segments` (names and client links by speaker number); speakers given one name
    // count as one.
    static KeptSpeakerNames keep(const QList<TranscriptSegment>& segments, const QMap<qint64, QString>& names,
                                 const QMap<qint64, QString>& clientIDs);

    bool isEmpty() const { return m_names.isEmpty(); }
    const QList<Name>& names() const { return m_names; }
    // Adds what was kept later (the names as they stand when the labelling resets its registry, `namesNow` by
    // speaker number): a name kept before gains the stretches its lines cover by then, a name given since joins as
    // a late one, and a name every speaker of which was renamed or cleared since is dropped.
    void addLater(const KeptSpeakerNames& later, const QMap<qint64, QString>& namesNow);

    // Which new number takes each name, after `labelled` got its new labels. `newIDs`: the numbers the labelling
    // gave; `namedSince`: those of them named by the user meanwhile, which take no kept name.
    Decision decide(const QList<TranscriptSegment>& labelled, const QSet<qint64>& newIDs,
                    const QSet<qint64>& namedSince) const;

    // The status line for the notices; none without notices. `labels`: the label each number a notice points to
    // now shows.
    static std::optional<QString> noticeText(const QList<Notice>& notices, const QMap<qint64, QString>& labels);

    // The stretch a remote line covers: from 0.5 s before its date for as long as it is taken to last.
    static Stretch lineStretch(const QList<TranscriptSegment>& segments, qsizetype index);

private:
    QList<Name> m_names;
};

}  // namespace vesk
