#include "meeting/speakers/KeptSpeakerNames.h"

#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace vesk {

namespace {

// A number takes a name when it covers more than this share of the name's reached stretches and the name more
// than this share of the number's own time.
constexpr double takeOverShare = 0.5;
// A number that holds more than this share of another name's reached stretches, where they are more than this share
// of the number's own, takes no name: two named voices merged into one are neither of them. A word or two of
// someone heard there only in passing, lying in another's voice, is most of what they said there and a sliver of
// that voice: the voice stays its person's.
constexpr double otherNameShare = 0.25;
// A named speaker whose words went to other numbers by this share or more is said to be partly elsewhere: a word
// or two moved at a change of voice says nothing.
constexpr double movedWordsShare = 0.2;
// Where a turn opens: a moment into it, so that a turn begun on the border of two stretches is the later one's.
constexpr double turnOpening = 0.05;

const QString noticeLead = QStringLiteral("The speakers were labelled again from the recording; ");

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


qint64 KeptSpeakerNames::Speaker::id() const
{
    return *std::min_element(ids.cbegin(), ids.cend());
}

KeptSpeakerNames KeptSpeakerNames::keep(const QList<TranscriptSegment>& segments, const QMap<qint64, QString>& names,
                                        const QMap<qint64, QString>& clientIDs, const QMap<qint64, int>& numbers)
{
    const QList<std::optional<Stretch>> lineStretchesOf = LineTimes::lineStretches(segments);
    // Named speakers by name, unnamed ones by id; ordered by lowest id.
    QMap<QString, qsizetype> byName;
    QMap<qint64, qsizetype> byID;
    KeptSpeakerNames kept;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptSegment& segment = segments[i];
        if (!lineStretchesOf[i] || !segment.themSpeakerIndex || !SessionSpeakerIDs::isOrdinary(*segment.themSpeakerIndex))
            continue;
        const qint64 id = *segment.themSpeakerIndex;
        const QString name = names.value(id).trimmed();
        qsizetype at = name.isEmpty() ? byID.value(id, -1) : byName.value(name, -1);
        if (at < 0) {
            at = kept.m_speakers.size();
            kept.m_speakers.append(Speaker{name, std::nullopt, {}, std::nullopt, {}, false});
            if (name.isEmpty())
                byID.insert(id, at);
            else
                byName.insert(name, at);
        }
        kept.m_speakers[at].ids.insert(id);
        kept.m_speakers[at].stretches.append(*lineStretchesOf[i]);
    }
    for (Speaker& speaker : kept.m_speakers) {
        speaker.stretches = Stretches::unite(speaker.stretches);
        QList<qint64> sorted = speaker.ids.values();
        std::sort(sorted.begin(), sorted.end());
        for (qint64 id : std::as_const(sorted))
            if (clientIDs.contains(id)) {
                speaker.clientID = clientIDs.value(id);
                break;
            }
        if (numbers.contains(speaker.id()))
            speaker.number = numbers.value(speaker.id());
    }
    std::stable_sort(kept.m_speakers.begin(), kept.m_speakers.end(),
                     [](const Speaker& a, const Speaker& b) { return a.id() < b.id(); });
    return kept;
}

KeptSpeakerNames KeptSpeakerNames::keep(const QList<TranscriptSegment>& segments, const ThemSpeakerRegistry& registry)
{
    QMap<qint64, int> numbers;
    for (const TranscriptSegment& segment : segments)
        if (segment.themSpeakerIndex && !numbers.contains(*segment.themSpeakerIndex))
            if (const std::optional<int> number = registry.shownNumber(*segment.themSpeakerIndex))
                numbers.insert(*segment.themSpeakerIndex, *number);
    return keep(segments, registry.customNames(), registry.linkedClientIDs(), numbers);
}

void KeptSpeakerNames::markToldApart(const QSet<qint64>& ids)
{
    for (Speaker& speaker : m_speakers)
        speaker.toldApart = speaker.ids.intersects(ids);
}

QSet<qint64> KeptSpeakerNames::ids() const
{
    QSet<qint64> all;
    for (const Speaker& speaker : m_speakers)
        all.unite(speaker.ids);
    return all;
}

void KeptSpeakerNames::addLater(const KeptSpeakerNames& later)
{
    const QSet<qint64> known = ids();
    for (const Speaker& speaker : later.m_speakers) {
        Speaker added = speaker;
        added.ids.subtract(known);
        if (added.ids.isEmpty())
            continue;
        m_speakers.append(added);
    }
}

void KeptSpeakerNames::renameFrom(const QMap<qint64, QString>& names, const QMap<qint64, QString>& clientIDs)
{
    for (Speaker& speaker : m_speakers) {
        QList<qint64> sorted = speaker.ids.values();
        std::sort(sorted.begin(), sorted.end());
        // The name one of its ids shows now other than the one kept is what the user gave since.
        std::optional<qint64> changed;
        for (qint64 id : std::as_const(sorted))
            if (names.value(id).trimmed() != speaker.name) {
                changed = id;
                break;
            }
        if (!changed)
            continue;
        speaker.name = names.value(*changed).trimmed();
        speaker.clientID = clientIDs.contains(*changed) ? std::optional<QString>(clientIDs.value(*changed)) : std::nullopt;
    }
}

KeptSpeakerNames::Decision KeptSpeakerNames::match(const Shares& shares) const
{
    const qsizetype n = m_speakers.size();
    struct Candidate {
        qsizetype speaker;
        qint64 id;
        double overlap;
    };
    Decision decision;
    QSet<qsizetype> given;
    QSet<qint64> taken;
    // Named speakers first, then unnamed ones among the voices left; the guard counts speakers of the same kind.
    for (const bool named : {true, false}) {
        QList<Candidate> candidates;
        for (qsizetype i = 0; i < n; ++i) {
            if (m_speakers[i].named() != named || !(shares.reached[i] > 0))
                continue;
            for (auto it = shares.voices.cbegin(); it != shares.voices.cend(); ++it) {
                const qint64 id = it.key();
                const double shared = shares.overlap[i].value(id);
                if (taken.contains(id) || !(shared > takeOverShare * shares.reached[i]) || !(shared > takeOverShare * it.value()))
                    continue;
                bool claimed = false;
                for (qsizetype other = 0; other < n && !claimed; ++other)
                    claimed = other != i && m_speakers[other].named() == named && shares.reached[other] > 0
                              && shares.overlap[other].value(id) > otherNameShare * shares.reached[other]
                              && shares.overlap[other].value(id) > otherNameShare * it.value();
                if (!claimed)
                    candidates.append({i, id, shared});
            }
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.overlap > b.overlap; });
        for (const Candidate& c : std::as_const(candidates)) {
            if (given.contains(c.speaker) || taken.contains(c.id))
                continue;
            given.insert(c.speaker);
            taken.insert(c.id);
            decision.matches.append({c.speaker, c.id});
        }
    }
    return decision;
}

std::optional<qint64> KeptSpeakerNames::Decision::voiceOf(qsizetype speaker) const
{
    for (const Match& m : matches)
        if (m.speaker == speaker)
            return m.voice;
    return std::nullopt;
}

void KeptSpeakerNames::noticeMoved(Decision& decision, qsizetype speaker, const QMap<qint64, qint64>& counts,
                                   bool reached) const
{
    const std::optional<qint64> voice = decision.voiceOf(speaker);
    if (!voice) {
        if (reached)
            decision.notices.append({m_speakers[speaker].name, std::nullopt});
        return;
    }
    qint64 all = 0;
    QMap<qint64, qint64> elsewhere;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        all += it.value();
        if (it.key() != *voice)
            elsewhere[it.key()] += it.value();
    }
    qint64 moved = 0;
    for (qint64 count : std::as_const(elsewhere))
        moved += count;
    if (moved > 0 && double(moved) >= movedWordsShare * double(all)) {
        const auto most = std::max_element(elsewhere.cbegin(), elsewhere.cend());
        decision.notices.append({m_speakers[speaker].name, most.key()});
    }
}

QMap<qint64, QList<Stretch>> KeptSpeakerNames::coverOf(const QList<TranscriptSegment>& labelled, const QSet<qint64>& voices)
{
    QMap<qint64, QList<Stretch>> cover;
    const QList<std::optional<Stretch>> lineStretchesOf = LineTimes::lineStretches(labelled);
    for (qsizetype i = 0; i < labelled.size(); ++i)
        if (lineStretchesOf[i] && labelled[i].themSpeakerIndex && voices.contains(*labelled[i].themSpeakerIndex))
            cover[*labelled[i].themSpeakerIndex].append(*lineStretchesOf[i]);
    for (auto it = cover.begin(); it != cover.end(); ++it)
        *it = Stretches::unite(*it);
    return cover;
}

QList<QMap<qint64, double>> KeptSpeakerNames::heldTurns(const QList<VoiceTurn>& heard, const QSet<qint64>& voices) const
{
    QList<QMap<qint64, double>> held(m_speakers.size());
    for (const VoiceTurn& turn : heard) {
        if (!voices.contains(turn.voice))
            continue;
        const double opening = turn.stretch.start + std::min(turnOpening, (turn.stretch.end - turn.stretch.start) / 2);
        const auto opens = std::find_if(m_speakers.cbegin(), m_speakers.cend(), [&](const Speaker& speaker) {
            return std::any_of(speaker.stretches.cbegin(), speaker.stretches.cend(), [&](const Stretch& s) {
                return s.start <= opening && opening < s.end;
            });
        });
        std::optional<qsizetype> most;
        if (opens != m_speakers.cend())
            most = opens - m_speakers.cbegin();
        double largest = 0;
        for (qsizetype i = 0; opens == m_speakers.cend() && i < m_speakers.size(); ++i) {
            const double shared = Stretches::length(Stretches::intersect(m_speakers[i].stretches, {turn.stretch}));
            if (shared > largest) {
                largest = shared;
                most = i;
            }
        }
        if (most)
            held[*most][turn.voice] += turn.stretch.end - turn.stretch.start;
    }
    return held;
}

QList<QMap<qint64, qint64>> KeptSpeakerNames::linesWent(const QList<ReachedPiece>& pieces) const
{
    const qsizetype n = m_speakers.size();
    QHash<QUuid, QMap<qint64, qint64>> wordsOfLine;
    QHash<QUuid, qsizetype> speakerOfLine;
    for (const ReachedPiece& piece : pieces) {
        if (!piece.speaker || *piece.speaker < 0 || *piece.speaker >= n)
            continue;
        wordsOfLine[piece.line][piece.voice] += piece.words;
        speakerOfLine.insert(piece.line, *piece.speaker);
    }
    QList<QMap<qint64, qint64>> went(n);
    for (auto it = wordsOfLine.cbegin(); it != wordsOfLine.cend(); ++it) {
        if (it->isEmpty())
            continue;
        const auto most = std::max_element(it->cbegin(), it->cend());
        went[speakerOfLine.value(it.key())][most.key()] += 1;
    }
    return went;
}

void KeptSpeakerNames::noticeMovedPassLines(Decision& decision, const QList<ReachedPiece>& pieces,
                                            const QList<double>& reached) const
{
    const qsizetype n = m_speakers.size();
    struct Line {
        qsizetype speaker = 0;
        double share = 1;
        qint64 words = 0;
        QMap<qint64, qint64> byVoice;
    };
    QHash<QUuid, Line> lines;
    for (const ReachedPiece& piece : pieces) {
        if (!piece.speaker || *piece.speaker < 0 || *piece.speaker >= n)
            continue;
        Line& line = lines[piece.line];
        line.speaker = *piece.speaker;
        line.share = piece.share;
        line.words += piece.words;
        line.byVoice[piece.voice] += piece.words;
    }
    // A line moved where the speaker's voice took less than half the words its share of the line stands for: the
    // others' answers in it are theirs, and a line at a change of voice holding little of the speaker says little.
    QList<QMap<qint64, qint64>> went(n);
    for (const Line& line : std::as_const(lines)) {
        const std::optional<qint64> voice = decision.voiceOf(line.speaker);
        const qint64 own = voice ? line.byVoice.value(*voice) : 0;
        if (!voice || double(own) >= takeOverShare * line.share * double(line.words)) {
            went[line.speaker][voice.value_or(0)] += 1;
            continue;
        }
        QMap<qint64, qint64> others = line.byVoice;
        others.remove(*voice);
        if (!others.isEmpty())
            went[line.speaker][std::max_element(others.cbegin(), others.cend()).key()] += 1;
    }
    for (qsizetype i = 0; i < n; ++i)
        if (m_speakers[i].named())
            noticeMoved(decision, i, went[i], reached[i] > 0);
}

std::optional<std::pair<qsizetype, double>> KeptSpeakerNames::linePerson(const Stretch& stretch,
                                                                        const QList<VoiceTurn>& heard) const
{
    QList<Stretch> speech;
    for (const VoiceTurn& turn : heard)
        speech.append(turn.stretch);
    QList<Stretch> inLine = Stretches::intersect(Stretches::unite(speech), {stretch});
    if (inLine.isEmpty())
        inLine = {stretch};
    const double all = Stretches::length(inLine);
    for (qsizetype i = 0; i < m_speakers.size(); ++i)
        if (const double held = Stretches::length(Stretches::intersect(m_speakers[i].stretches, inLine));
            held > takeOverShare * all)
            return std::pair{i, held / all};
    return std::nullopt;
}

void KeptSpeakerNames::noticeMovedWords(Decision& decision, const QList<ReachedPiece>& pieces,
                                        const QSet<qint64>& newIDs, const QList<double>& reached) const
{
    for (qsizetype i = 0; i < m_speakers.size(); ++i) {
        if (!m_speakers[i].named())
            continue;
        // The speaker's lines now read another number: of the words of the pieces lying mostly in its stretches,
        // a fifth or more under numbers not its own.
        QMap<qint64, qint64> words;
        for (const ReachedPiece& piece : pieces) {
            if (!piece.stretch || !newIDs.contains(piece.voice))
                continue;
            const double inside = Stretches::length(Stretches::intersect(m_speakers[i].stretches, {*piece.stretch}));
            if (inside > takeOverShare * (piece.stretch->end - piece.stretch->start))
                words[piece.voice] += piece.words;
        }
        noticeMoved(decision, i, words, reached[i] > 0);
    }
}

KeptSpeakerNames::Decision KeptSpeakerNames::decide(const QList<TranscriptSegment>& labelled,
                                                    const QSet<qint64>& newIDs, const QList<ReachedPiece>& pieces,
                                                    const QList<VoiceTurn>& heard, PiecesOf of) const
{
    const qsizetype n = m_speakers.size();
    Shares shares;
    shares.reached.resize(n);
    shares.overlap.resize(n);
    if (!heard.isEmpty()) {
        const QList<QMap<qint64, double>> held = heldTurns(heard, newIDs);
        for (const VoiceTurn& turn : heard)
            if (newIDs.contains(turn.voice))
                shares.voices[turn.voice] += turn.stretch.end - turn.stretch.start;
        for (qsizetype i = 0; i < n; ++i) {
            shares.overlap[i] = held[i];
            for (double seconds : held[i])
                shares.reached[i] += seconds;
        }
    } else {
        const QMap<qint64, QList<Stretch>> cover = coverOf(labelled, newIDs);
        QList<Stretch> reachedAll;
        for (auto it = cover.cbegin(); it != cover.cend(); ++it) {
            reachedAll += *it;
            shares.voices.insert(it.key(), Stretches::length(*it));
        }
        reachedAll = Stretches::unite(reachedAll);
        for (qsizetype i = 0; i < n; ++i) {
            shares.reached[i] = Stretches::length(Stretches::intersect(m_speakers[i].stretches, reachedAll));
            for (auto it = cover.cbegin(); it != cover.cend(); ++it)
                shares.overlap[i].insert(it.key(), Stretches::length(Stretches::intersect(m_speakers[i].stretches, it.value())));
        }
    }
    Decision decision = match(shares);
    // A pass's pieces are dated where their turns seemed to begin, which says little of whose stretch they lie in:
    // the lines they came from are judged whole.
    if (of == PiecesOf::pass)
        noticeMovedPassLines(decision, pieces, shares.reached);
    else
        noticeMovedWords(decision, pieces, newIDs, shares.reached);
    return decision;
}

KeptSpeakerNames::Decision KeptSpeakerNames::decideByWords(const QList<ReachedPiece>& pieces) const
{
    const qsizetype n = m_speakers.size();
    Shares shares;
    shares.reached.resize(n);
    shares.overlap.resize(n);
    for (const ReachedPiece& piece : pieces) {
        shares.voices[piece.voice] += double(piece.words);
        if (!piece.speaker || *piece.speaker < 0 || *piece.speaker >= n)
            continue;
        shares.reached[*piece.speaker] += double(piece.words);
        shares.overlap[*piece.speaker][piece.voice] += double(piece.words);
    }
    Decision decision = match(shares);
    // A line went where most of its words went; a named speaker is said to be partly elsewhere where a fifth of its
    // reached lines did not go to its voice.
    const QList<QMap<qint64, qint64>> went = linesWent(pieces);
    for (qsizetype i = 0; i < n; ++i)
        if (m_speakers[i].named())
            noticeMoved(decision, i, went[i], shares.reached[i] > 0);
    return decision;
}

std::optional<qsizetype> KeptSpeakerNames::coveredMostBy(const QList<TranscriptSegment>& labelled, qint64 voice,
                                                        const QList<VoiceTurn>& heard) const
{
    QList<double> shared(m_speakers.size());
    if (!heard.isEmpty()) {
        const QList<QMap<qint64, double>> held = heldTurns(heard, {voice});
        for (qsizetype i = 0; i < m_speakers.size(); ++i)
            shared[i] = held[i].value(voice);
    } else {
        const QList<Stretch> cover = coverOf(labelled, {voice}).value(voice);
        for (qsizetype i = 0; i < m_speakers.size(); ++i)
            shared[i] = Stretches::length(Stretches::intersect(m_speakers[i].stretches, cover));
    }
    std::optional<qsizetype> most;
    double largest = 0;
    for (qsizetype i = 0; i < shared.size(); ++i)
        if (shared[i] > largest) {
            largest = shared[i];
            most = i;
        }
    return most;
}

std::optional<QList<qsizetype>> KeptSpeakerNames::linesHeardAs(const QList<TranscriptSegment>& lines,
                                                               qsizetype speaker, qint64 voice,
                                                               const QList<VoiceTurn>& heard) const
{
    if (speaker < 0 || speaker >= m_speakers.size())
        return std::nullopt;
    const QSet<qint64>& ids = m_speakers[speaker].ids;
    const QList<std::optional<Stretch>> stretches = LineTimes::lineStretches(lines);
    // A name is given on the GUI thread: each line looks only at the turns that may reach it, in order of their
    // start, however long the meeting.
    QList<VoiceTurn> turns = heard;
    std::sort(turns.begin(), turns.end(),
              [](const VoiceTurn& a, const VoiceTurn& b) { return a.stretch.start < b.stretch.start; });
    double longest = 0;
    for (const VoiceTurn& turn : std::as_const(turns))
        longest = std::max(longest, turn.stretch.end - turn.stretch.start);
    QList<qsizetype> heardAsVoice;
    bool elsewhere = false;
    for (qsizetype row = 0; row < lines.size() && row < stretches.size(); ++row) {
        const std::optional<qint64> id = lines[row].themSpeakerIndex;
        if (!id || !ids.contains(*id) || !stretches[row])
            continue;
        const Stretch line = *stretches[row];
        auto turn = std::lower_bound(turns.cbegin(), turns.cend(), line.start - longest,
                                     [](const VoiceTurn& t, double at) { return t.stretch.start < at; });
        QMap<qint64, double> held;
        for (; turn != turns.cend() && turn->stretch.start < line.end; ++turn)
            held[turn->voice] += std::max(0.0, std::min(turn->stretch.end, line.end)
                                                   - std::max(turn->stretch.start, line.start));
        std::optional<qint64> most;
        double largest = 0;
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            if (it.value() > largest) {
                largest = it.value();
                most = it.key();
            }
        if (most == voice)
            heardAsVoice.append(row);
        else if (most)
            elsewhere = true;
    }
    if (!elsewhere || heardAsVoice.isEmpty())
        return std::nullopt;
    return heardAsVoice;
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
