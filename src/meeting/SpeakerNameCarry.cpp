#include "meeting/SpeakerNameCarry.h"

#include "meeting/ArchiveSpeakerLabelling.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <utility>

namespace vesk {

namespace {

QSet<qint64> remoteSpeakersOf(const QList<TranscriptSegment>& segments)
{
    QSet<qint64> ids;
    for (const TranscriptSegment& segment : segments)
        if (segment.themSpeakerIndex && SessionSpeakerIDs::isOrdinary(*segment.themSpeakerIndex)
            && ArchiveSpeakerMapping::belongsTo(segment, ArchivedPCMStream::them))
            ids.insert(*segment.themSpeakerIndex);
    return ids;
}

}  // namespace

SpeakerNameCarry::SpeakerNameCarry(KeptSpeakerNames kept)
    : m_kept(std::move(kept))
{
}

void SpeakerNameCarry::reset(SpeakerLabellingWork& work, ThemSpeakerRegistry& registry)
{
    const QList<TranscriptSegment> lines = work.segments();
    // Names given since the work began stand as they are now.
    m_kept.addLater(KeptSpeakerNames::keep(lines, registry.customNames(), registry.linkedClientIDs()),
                    registry.customNames());
    if (m_kept.isEmpty()) {
        registry.reset();
        return;
    }
    m_carried = true;
    m_oldIDs = remoteSpeakersOf(lines);
    QMap<qint64, QString> names;
    QMap<qint64, QString> links;
    QMap<qint64, int> numbers;
    QList<std::optional<qint64>> ids;
    for (qint64 id : std::as_const(m_oldIDs)) {
        ids.append(id);
        if (registry.customNames().contains(id))
            names.insert(id, registry.customNames().value(id));
        if (registry.linkedClientIDs().contains(id))
            links.insert(id, registry.linkedClientIDs().value(id));
        if (const std::optional<int> number = registry.shownNumber(id))
            numbers.insert(id, *number);
    }
    registry.reset();
    // Voiceless entries: never matched, but the new voices are numbered above them.
    registry.registerSpeakerIDs(ids);
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (links.contains(it.key()))
            registry.linkClient(it.key(), links.value(it.key()), it.value());
        else
            registry.setCustomName(it.key(), it.value());
    }
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        registry.keepNumber(it.key(), it.value());
}

void SpeakerNameCarry::apply(SpeakerLabellingWork& work) const
{
    ThemSpeakerRegistry& registry = work.themRegistry();
    const QList<TranscriptSegment> lines = work.segments();
    const QSet<qint64> shown = remoteSpeakersOf(lines);
    const QSet<qint64> newIDs = QSet<qint64>(shown).subtract(m_oldIDs);
    QSet<qint64> namedSince;
    for (qint64 id : newIDs)
        if (registry.customNames().contains(id))
            namedSince.insert(id);
    const KeptSpeakerNames::Decision decision = m_kept.decide(lines, newIDs, namedSince);
    for (const KeptSpeakerNames::Move& move : decision.moves) {
        if (move.clientID)
            registry.linkClient(move.id, *move.clientID, move.name);
        else
            registry.setCustomName(move.id, move.name);
    }
    QMap<qint64, int> numbers;
    for (qint64 id : std::as_const(m_oldIDs)) {
        if (!shown.contains(id))
            registry.forgetSpeaker(id);
        else if (const std::optional<int> number = registry.shownNumber(id))
            numbers.insert(id, *number);
    }
    registry.renumberKeeping(numbers);
    work.relabelStream(ArchivedPCMStream::them);
    const qint64 offset = work.meRegistry().numberedSpeakerCount();
    QMap<qint64, QString> labels;
    for (const KeptSpeakerNames::Notice& notice : decision.notices)
        if (notice.elsewhere)
            labels.insert(*notice.elsewhere, registry.label(*notice.elsewhere, offset));
    if (const std::optional<QString> notice = KeptSpeakerNames::noticeText(decision.notices, labels))
        work.showNamesNotice(*notice);
}

}  // namespace vesk
