#include "meeting/KeptSpeakerNames.h"

#include "meeting/ArchiveSpeakerMapping.h"

#include <QStringList>
#include <algorithm>

namespace vesk {

namespace {

// A number takes a name when it covers more than this share of the name's reached stretches and the name more
// than this share of the number's own time.
constexpr double takeOverShare = 0.5;
// A number that holds more than this share of another name's reached stretches takes no name: two named voices
// merged into one are neither of them.
constexpr double otherNameShare = 0.25;

const QString noticeLead = QStringLiteral("The speakers were labelled again from the recording; ");

double seconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

bool isRemote(const TranscriptSegment& segment)
{
    return ArchiveSpeakerMapping::belongsTo(segment, ArchivedPCMStream::them);
}

QString quoted(const QString& name)
{
    return QStringLiteral("“%1”").arg(name);
}

QString listed(const QStringList& items)
{
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

}  // namespace

namespace Stretches {

QList<Stretch> unite(QList<Stretch> stretches)
{
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
    QList<Stretch> united;
    for (const Stretch& s : std::as_const(stretches)) {
        if (!(s.end > s.start))
            continue;
        if (!united.isEmpty() && s.start <= united.last().end)
            united.last().end = std::max(united.last().end, s.end);
        else
            united.append(s);
    }
    return united;
}

QList<Stretch> intersect(const QList<Stretch>& a, const QList<Stretch>& b)
{
    QList<Stretch> result;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const double start = std::max(a[i].start, b[j].start);
        const double end = std::min(a[i].end, b[j].end);
        if (end > start)
            result.append({start, end});
        if (a[i].end < b[j].end)
            ++i;
        else
            ++j;
    }
    return result;
}

double length(const QList<Stretch>& stretches)
{
    double total = 0;
    for (const Stretch& s : stretches)
        total += s.end - s.start;
    return total;
}

}  // namespace Stretches

Stretch KeptSpeakerNames::lineStretch(const QList<TranscriptSegment>& segments, qsizetype index)
{
    const double t = seconds(segments[index].date);
    return {t - ArchiveSpeakerMapping::leadIn, t + ArchiveSpeakerMapping::lineDuration(segments, index, ArchivedPCMStream::them)};
}

KeptSpeakerNames KeptSpeakerNames::keep(const QList<TranscriptSegment>& segments, const QMap<qint64, QString>& names,
                                        const QMap<qint64, QString>& clientIDs)
{
    QMap<QString, QList<Stretch>> stretches;
    QMap<QString, QSet<qint64>> ids;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptSegment& segment = segments[i];
        if (!isRemote(segment) || !segment.themSpeakerIndex)
            continue;
        const QString name = names.value(*segment.themSpeakerIndex).trimmed();
        if (name.isEmpty())
            continue;
        stretches[name].append(lineStretch(segments, i));
        ids[name].insert(*segment.themSpeakerIndex);
    }
    KeptSpeakerNames kept;
    for (auto it = stretches.cbegin(); it != stretches.cend(); ++it) {
        Name name{it.key(), std::nullopt, ids.value(it.key()), Stretches::unite(it.value()), false};
        QList<qint64> sorted = name.ids.values();
        std::sort(sorted.begin(), sorted.end());
        for (qint64 id : std::as_const(sorted))
            if (clientIDs.contains(id)) {
                name.clientID = clientIDs.value(id);
                break;
            }
        kept.m_names.append(name);
    }
    return kept;
}

void KeptSpeakerNames::addLater(const KeptSpeakerNames& later, const QMap<qint64, QString>& namesNow)
{
    m_names.removeIf([&namesNow](const Name& name) {
        return std::none_of(name.ids.cbegin(), name.ids.cend(),
                            [&](qint64 id) { return namesNow.value(id).trimmed() == name.name; });
    });
    for (const Name& name : later.m_names) {
        auto same = std::find_if(m_names.begin(), m_names.end(), [&](const Name& n) { return n.name == name.name; });
        if (same == m_names.end()) {
            Name late = name;
            late.late = true;
            m_names.append(late);
            continue;
        }
        same->stretches = Stretches::unite(same->stretches + name.stretches);
        same->ids.unite(name.ids);
        if (name.clientID)
            same->clientID = name.clientID;
    }
}

KeptSpeakerNames::Decision KeptSpeakerNames::decide(const QList<TranscriptSegment>& labelled, const QSet<qint64>& newIDs,
                                                    const QSet<qint64>& namedSince) const
{
    // What each new number's lines cover, and which number each of them shows.
    QMap<qint64, QList<Stretch>> cover;
    QList<QPair<qint64, Stretch>> lines;
    for (qsizetype i = 0; i < labelled.size(); ++i) {
        const TranscriptSegment& segment = labelled[i];
        if (!isRemote(segment) || !segment.themSpeakerIndex || !newIDs.contains(*segment.themSpeakerIndex))
            continue;
        const Stretch stretch = lineStretch(labelled, i);
        cover[*segment.themSpeakerIndex].append(stretch);
        lines.append({*segment.themSpeakerIndex, stretch});
    }
    QList<Stretch> reachedAll;
    for (auto it = cover.begin(); it != cover.end(); ++it) {
        *it = Stretches::unite(*it);
        reachedAll += *it;
    }
    reachedAll = Stretches::unite(reachedAll);

    const qsizetype n = m_names.size();
    QList<double> reached(n);
    QList<QMap<qint64, double>> overlap(n);
    for (qsizetype i = 0; i < n; ++i) {
        reached[i] = Stretches::length(Stretches::intersect(m_names[i].stretches, reachedAll));
        for (auto it = cover.cbegin(); it != cover.cend(); ++it)
            overlap[i].insert(it.key(), Stretches::length(Stretches::intersect(m_names[i].stretches, it.value())));
    }

    struct Candidate {
        qsizetype name;
        qint64 id;
        double overlap;
    };
    QList<Candidate> candidates;
    for (qsizetype i = 0; i < n; ++i) {
        if (!(reached[i] > 0))
            continue;
        for (auto it = cover.cbegin(); it != cover.cend(); ++it) {
            const qint64 id = it.key();
            const double shared = overlap[i].value(id);
            if (namedSince.contains(id) || !(shared > takeOverShare * reached[i])
                || !(shared > takeOverShare * Stretches::length(it.value())))
                continue;
            bool claimed = false;
            for (qsizetype other = 0; other < n && !claimed; ++other)
                claimed = other != i && reached[other] > 0 && overlap[other].value(id) > otherNameShare * reached[other];
            if (!claimed)
                candidates.append({i, id, shared});
        }
    }
    // A name given while the work ran stands first; then the largest overlap.
    std::stable_sort(candidates.begin(), candidates.end(), [this](const Candidate& a, const Candidate& b) {
        if (m_names[a.name].late != m_names[b.name].late)
            return m_names[a.name].late;
        return a.overlap > b.overlap;
    });
    Decision decision;
    QMap<qsizetype, qint64> given;
    QSet<qint64> taken;
    for (const Candidate& c : std::as_const(candidates)) {
        if (given.contains(c.name) || taken.contains(c.id))
            continue;
        given.insert(c.name, c.id);
        taken.insert(c.id);
        decision.moves.append({m_names[c.name].name, m_names[c.name].clientID, c.id});
    }

    for (qsizetype i = 0; i < n; ++i) {
        if (!(reached[i] > 0))
            continue;
        if (!given.contains(i)) {
            decision.notices.append({m_names[i].name, std::nullopt});
            continue;
        }
        // The name's lines now read another number: lines lying mostly in its stretches under a number not its own.
        QMap<qint64, double> elsewhere;
        for (const auto& [id, stretch] : std::as_const(lines)) {
            if (id == given.value(i))
                continue;
            const double inside = Stretches::length(Stretches::intersect(m_names[i].stretches, {stretch}));
            if (inside > takeOverShare * (stretch.end - stretch.start))
                elsewhere[id] += inside;
        }
        if (!elsewhere.isEmpty()) {
            const auto most = std::max_element(elsewhere.cbegin(), elsewhere.cend());
            decision.notices.append({m_names[i].name, most.key()});
        }
    }
    return decision;
}

std::optional<QString> KeptSpeakerNames::noticeText(const QList<Notice>& notices,
                                                    const QMap<qint64, QString>& labels)
{
    if (notices.isEmpty())
        return std::nullopt;
    QStringList unmatched;
    QStringList clauses;
    for (const Notice& notice : notices)
        if (!notice.elsewhere)
            unmatched.append(quoted(notice.name));
    if (!unmatched.isEmpty())
        clauses.append(listed(unmatched) + QStringLiteral(" could not be matched to one voice"));
    for (const Notice& notice : notices)
        if (notice.elsewhere)
            clauses.append(QStringLiteral("some of %1's lines now read %2").arg(quoted(notice.name), quoted(labels.value(*notice.elsewhere))));
    const QString tail = unmatched.isEmpty() ? QStringLiteral(": tap a bubble to name them.")
                                             : QStringLiteral(": tap a bubble to name them again.");
    return noticeLead + clauses.join(QStringLiteral("; ")) + tail;
}

}  // namespace vesk
