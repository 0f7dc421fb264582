#include "meeting/speakers/SpeakerNameCarry.h"

#include "meeting/speakers/ArchiveSpeakerMapping.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <algorithm>
#include <utility>

namespace vesk {

namespace {

bool isCarriedLine(const TranscriptSegment& segment)
{
    return segment.themSpeakerIndex && SessionSpeakerIDs::isOrdinary(*segment.themSpeakerIndex)
           && LineTimes::belongsTo(segment, ArchivedPCMStream::them);
}

QSet<qint64> remoteSpeakersOf(const QList<TranscriptSegment>& segments)
{
    QSet<qint64> ids;
    for (const TranscriptSegment& segment : segments)
        if (isCarriedLine(segment))
            ids.insert(*segment.themSpeakerIndex);
    return ids;
}

// A person heard only in passing does not count as one a window should have told apart.
constexpr qsizetype toldApartLines = 3;
constexpr double toldApartSeconds = 5;

// Lines of a speaker that now goes by another id take that id.
void renameIDs(QList<TranscriptSegment>& lines, const QMap<qint64, qint64>& becomes)
{
    for (TranscriptSegment& line : lines)
        if (isCarriedLine(line) && becomes.contains(*line.themSpeakerIndex))
            line.themSpeakerIndex = becomes.value(*line.themSpeakerIndex);
}

}  // namespace

SpeakerNameCarry::SpeakerNameCarry(KeptSpeakerNames kept)
    : m_kept(std::move(kept))
{
}

void SpeakerNameCarry::reset(const QList<TranscriptSegment>& lines, ThemSpeakerRegistry& registry,
                             LineTimes::Dating dating)
{
    // Speakers whose lines came since the work began join, and names given since stand as they are now.
    m_kept.addLater(KeptSpeakerNames::keep(lines, registry));
    m_kept.renameFrom(registry.customNames(), registry.linkedClientIDs());
    if (m_kept.isEmpty()) {
        registry.reset();
        return;
    }
    m_carried = true;
    QHash<qint64, qsizetype> speakerOfID;
    for (qsizetype i = 0; i < m_kept.speakers().size(); ++i)
        for (qint64 id : m_kept.speakers()[i].ids)
            speakerOfID.insert(id, i);
    // Read as the mapping reads them: a pass's line lies where the carry weighs whose it is.
    const QList<std::optional<Stretch>> stretches = LineTimes::lineStretches(lines, dating);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TranscriptSegment& line = lines[i];
        if (!LineTimes::belongsTo(line, ArchivedPCMStream::them))
            continue;
        const bool held = isCarriedLine(line) && speakerOfID.contains(*line.themSpeakerIndex);
        const std::optional<qsizetype> speaker =
            held ? std::optional(speakerOfID.value(*line.themSpeakerIndex)) : std::nullopt;
        m_origins.insert(line.id, {speaker, line.id});
        if (!held && stretches[i])
            m_unheldStretches.insert(line.id, *stretches[i]);
    }
    QMap<qint64, int> numbers;
    for (const KeptSpeakerNames::Speaker& speaker : m_kept.speakers())
        for (qint64 id : speaker.ids) {
            // A lone remote speaker shown as the remote side keeps being shown so: a number its id held once
            // was never on its lines.
            if (registry.label(id, 0) == ThemSpeakerRegistry::themLabel) {
                m_shownAsThem.insert(id);
                continue;
            }
            if (const std::optional<int> number = registry.shownNumber(id))
                numbers.insert(id, *number);
            else if (id == speaker.id() && speaker.number)
                numbers.insert(id, *speaker.number);
        }
    registry.reset();
    // Voiceless entries: never matched, but the new voices take ids above them.
    QList<std::optional<qint64>> ids;
    for (qint64 id : m_kept.ids())
        ids.append(id);
    registry.registerSpeakerIDs(ids);
    for (const KeptSpeakerNames::Speaker& speaker : m_kept.speakers())
        for (qint64 id : speaker.ids)
            registry.giveName(id, speaker.name, speaker.clientID);
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        registry.keepNumber(it.key(), it.value());
}

void SpeakerNameCarry::follow(const TranscriptSegment& made, const ArchiveSpeakerMapping::Piece& piece)
{
    const QUuid source = piece.origin.id;
    m_origins.insert(made.id, m_origins.value(source, Origin{std::nullopt, source}));
    m_reached.insert(made.id, {piece.words, piece.originStretch});
}

SpeakerNameCarry::Taken SpeakerNameCarry::take(const ArchiveSpeakerMapping::Outcome& made)
{
    m_turns += made.turns;
    const auto partOf = [&](qsizetype i) -> const ArchiveSpeakerMapping::Piece* {
        return i < made.pieces.size() && made.pieces[i] ? &*made.pieces[i] : nullptr;
    };
    const QList<KeptSpeakerNames::Speaker>& speakers = m_kept.speakers();
    QSet<qint64> voices;
    for (const VoiceTurn& turn : std::as_const(made.turns))
        voices.insert(turn.voice);
    // The lines of before the window reached, by the speaker of before they stood for.
    QHash<qsizetype, QSet<qsizetype>> reachedOf;
    for (const std::optional<ArchiveSpeakerMapping::Piece>& piece : std::as_const(made.pieces))
        if (piece)
            if (const std::optional<qsizetype> speaker = m_origins.value(piece->origin.id).speaker)
                reachedOf[*speaker].insert(piece->originRow);
    QList<qsizetype> counted;
    for (qsizetype k = 0; k < speakers.size(); ++k) {
        const double heard = Stretches::length(Stretches::intersect(speakers[k].stretches, {made.span}));
        if (speakers[k].toldApart && (reachedOf.value(k).size() >= toldApartLines || heard >= toldApartSeconds))
            counted.append(k);
    }
    if (counted.size() <= voices.size()) {
        for (qsizetype i = 0; i < made.segments.size(); ++i)
            if (const ArchiveSpeakerMapping::Piece* piece = partOf(i))
                follow(made.segments[i], *piece);
        return {made.segments, made.relabelled, made.changed};
    }
    QList<Stretch> speech;
    for (const VoiceTurn& turn : std::as_const(made.turns))
        speech.append(turn.stretch);
    speech = Stretches::unite(speech);
    // The counted person a line of no speaker lies in most, measured where the window heard speech in the line: a
    // stream's last line is taken to last long, over silence.
    const auto lyingIn = [&](const ArchiveSpeakerMapping::Piece& piece) {
        const QList<Stretch> line{piece.originStretch.value_or(Stretch{})};
        const QList<Stretch> heard = Stretches::intersect(line, speech);
        std::optional<qsizetype> most;
        double largest = 0;
        for (qsizetype k : std::as_const(counted)) {
            const double inside = Stretches::length(Stretches::intersect(speakers[k].stretches, heard.isEmpty() ? line : heard));
            if (inside > largest) {
                largest = inside;
                most = k;
            }
        }
        return most;
    };
    Taken kept{{}, 0, made.changed};
    std::optional<qsizetype> lastKept;
    for (qsizetype i = 0; i < made.segments.size(); ++i) {
        const ArchiveSpeakerMapping::Piece* piece = partOf(i);
        const std::optional<qsizetype> speaker = piece ? m_origins.value(piece->origin.id).speaker : std::nullopt;
        std::optional<qsizetype> person = speaker && counted.contains(*speaker) ? speaker : std::nullopt;
        if (piece && !speaker)
            person = lyingIn(*piece);
        if (!person) {
            kept.segments.append(made.segments[i]);
            if (piece) {
                follow(made.segments[i], *piece);
                ++kept.relabelled;
            }
            continue;
        }
        // Every piece of the line gives the line back whole, once.
        if (lastKept == piece->originRow)
            continue;
        lastKept = piece->originRow;
        TranscriptSegment line = piece->origin;
        if (!speaker) {
            line.themSpeakerIndex = speakers[*person].id();
            ++kept.relabelled;
        }
        kept.segments.append(line);
    }
    return kept;
}

KeptSpeakerNames::Decision SpeakerNameCarry::decide(const QList<TranscriptSegment>& lines, const QSet<qint64>& voices) const
{
    QList<KeptSpeakerNames::ReachedPiece> pieces;
    bool stood = false;
    for (const TranscriptSegment& line : lines) {
        const auto reached = m_reached.constFind(line.id);
        if (reached == m_reached.cend() || !isCarriedLine(line) || !voices.contains(*line.themSpeakerIndex))
            continue;
        const Origin origin = m_origins.value(line.id);
        stood = stood || origin.speaker.has_value();
        pieces.append({origin.speaker, origin.line, *line.themSpeakerIndex, reached->words, 1, reached->stretch});
    }
    if (stood)
        return m_kept.decideByWords(pieces);
    QList<KeptSpeakerNames::ReachedPiece> passParts;
    QHash<QUuid, std::optional<std::pair<qsizetype, double>>> personOf;
    for (KeptSpeakerNames::ReachedPiece piece : std::as_const(pieces)) {
        if (!m_unheldStretches.contains(piece.line))
            continue;
        if (!personOf.contains(piece.line))
            personOf.insert(piece.line, m_kept.linePerson(m_unheldStretches.value(piece.line), m_turns));
        if (const std::optional<std::pair<qsizetype, double>> person = personOf.value(piece.line)) {
            piece.speaker = person->first;
            piece.share = person->second;
        }
        passParts.append(piece);
    }
    if (passParts.isEmpty() || m_turns.isEmpty())
        return m_kept.decide(lines, voices, pieces, m_turns);
    return m_kept.decide(lines, voices, passParts, m_turns, KeptSpeakerNames::PiecesOf::pass);
}

SpeakerNameCarry::Outcome SpeakerNameCarry::apply(QList<TranscriptSegment> lines, ThemSpeakerRegistry& registry)
{
    // Names given, changed or cleared on lines not yet reached are their speakers' now.
    m_kept.renameFrom(registry.customNames(), registry.linkedClientIDs());
    const QSet<qint64> keptIDs = m_kept.ids();
    const KeptSpeakerNames::Decision decision = decide(lines, remoteSpeakersOf(lines).subtract(keptIDs));
    QMap<qint64, qint64> becomes;
    QSet<qsizetype> taken;
    QMap<qint64, std::pair<QString, std::optional<QString>>> namesOf;
    for (qsizetype i = 0; i < m_kept.speakers().size(); ++i) {
        const KeptSpeakerNames::Speaker& speaker = m_kept.speakers()[i];
        namesOf.insert(speaker.id(), {speaker.name, speaker.clientID});
    }
    for (const KeptSpeakerNames::Match& match : decision.matches) {
        const KeptSpeakerNames::Speaker& speaker = m_kept.speakers()[match.speaker];
        taken.insert(match.speaker);
        becomes.insert(match.voice, speaker.id());
        // A name the user gave the voice while the labelling ran is the last one given.
        if (registry.customNames().contains(match.voice)) {
            const QString name = registry.customNames().value(match.voice);
            const std::optional<QString> link = registry.linkedClientIDs().contains(match.voice)
                                                    ? std::optional<QString>(registry.linkedClientIDs().value(match.voice))
                                                    : std::nullopt;
            namesOf.insert(speaker.id(), {name, link});
        }
        registry.moveVoice(match.voice, speaker.id());
    }
    // One person shown under several ids takes the lowest of them on every line.
    for (const KeptSpeakerNames::Speaker& speaker : m_kept.speakers())
        for (qint64 id : speaker.ids)
            if (id != speaker.id()) {
                becomes.insert(id, speaker.id());
                registry.moveVoice(id, speaker.id());
            }
    for (auto it = namesOf.cbegin(); it != namesOf.cend(); ++it)
        registry.giveName(it.key(), it.value().first, it.value().second);
    renameIDs(lines, becomes);

    QList<KeptSpeakerNames::Notice> notices = decision.notices;
    const QSet<qint64> shown = remoteSpeakersOf(lines);
    for (qsizetype i = 0; i < m_kept.speakers().size(); ++i) {
        const KeptSpeakerNames::Speaker& speaker = m_kept.speakers()[i];
        if (shown.contains(speaker.id()))
            continue;
        // A speaker of before no voice took and no line holds any longer is gone.
        registry.forgetSpeaker(speaker.id());
        const bool noticed = std::any_of(notices.cbegin(), notices.cend(),
                                         [&](const KeptSpeakerNames::Notice& n) { return n.name == speaker.name; });
        if (speaker.named() && !taken.contains(i) && !noticed)
            notices.append({speaker.name, std::nullopt});
    }

    // Several ids given one name are one person: the lowest takes the others' lines and voices.
    QMap<QString, qint64> byName;
    QList<qint64> ordered = shown.values();
    std::sort(ordered.begin(), ordered.end());
    QMap<qint64, qint64> joined;
    for (qint64 id : std::as_const(ordered)) {
        const QString name = registry.customNames().value(id);
        if (name.isEmpty())
            continue;
        if (!byName.contains(name)) {
            byName.insert(name, id);
            continue;
        }
        joined.insert(id, byName.value(name));
        registry.moveVoice(id, byName.value(name));
    }
    renameIDs(lines, joined);

    QMap<qint64, int> numbers;
    for (qint64 id : remoteSpeakersOf(lines))
        if (keptIDs.contains(id) && !m_shownAsThem.contains(id))
            if (const std::optional<int> number = registry.shownNumber(id))
                numbers.insert(id, *number);
    registry.renumberKeeping(numbers);
    // One remote speaker left on the lines is shown as the one remote side again, the new voices being it.
    if (const QSet<qint64> left = remoteSpeakersOf(lines); left.size() == 1)
        registry.registerSpeakerIDs({*left.cbegin()});
    for (KeptSpeakerNames::Notice& notice : notices)
        if (notice.elsewhere) {
            notice.elsewhere = becomes.value(*notice.elsewhere, *notice.elsewhere);
            notice.elsewhere = joined.value(*notice.elsewhere, *notice.elsewhere);
        }
    return {lines, notices};
}

}  // namespace vesk
