#pragma once

#include "meeting/speakers/ArchiveSpeakerMapping.h"
#include "meeting/speakers/KeptSpeakerNames.h"
#include "meeting/speakers/LineTimes.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace vesk {

class ThemSpeakerRegistry;

// The remote speakers through a new labelling of the saved audio, owned by that labelling: the lines it does not
// reach keep their speakers, its new voices take ids above theirs, and at the end each speaker of before goes whole
// (id, number, name, client link, and from then on its voice) to the voice that took over its stretches.
class SpeakerNameCarry {
public:
    explicit SpeakerNameCarry(KeptSpeakerNames kept);

    // Resets the remote registry before the stream's first window, `lines` as they stand, dated as `dating` says:
    // the speakers of before stay in it without a voice, with their names and numbers, so a name given to a line
    // not yet reached is its speaker's. A plain reset where the lines hold no remote speaker.
    void reset(const QList<TranscriptSegment>& lines, ThemSpeakerRegistry& registry,
               LineTimes::Dating dating = LineTimes::Dating::live);
    // What one window of the labelling made of the lines, as this carry keeps it.
    struct Taken {
        QList<TranscriptSegment> segments;  // the whole transcript
        qint64 relabelled = 0;
        bool changed = false;               // false: the transcript was not touched at all
    };
    // Takes what a window made. A window that heard fewer voices than there are people among its lines whom an
    // earlier labelling told apart (each with at least three lines there or 5 s of its span) knows less than that
    // labelling: their lines stand as they were, and a line with no speaker (a pass's) in the window takes the one
    // of them whose stretches it lies in most. Other lines keep what the window made of them. Each line kept as
    // made keeps the speaker of before of the line it came from, as that line stood when the labelling began, and
    // the window's turns are kept.
    Taken take(const ArchiveSpeakerMapping::Outcome& made);
    // The turns of the remote voices every window followed so far heard.
    const QList<VoiceTurn>& turns() const { return m_turns; }
    // True once a reset kept speakers through it.
    bool carried() const { return m_carried; }

    struct Outcome {
        QList<TranscriptSegment> lines;  // every line, the remote ones with the ids their speakers now go by
        QList<KeptSpeakerNames::Notice> notices;
    };
    // Gives each speaker of before to the voice that took it, in the lines and the registry, and says which names
    // the user should look at again.
    Outcome apply(QList<TranscriptSegment> lines, ThemSpeakerRegistry& registry);

private:
    // Which speaker of before takes each voice: by the words of the lines the labelling reached where the lines
    // stood, by the time of the labelling's turns where they were replaced (no reached line came from a speaker of
    // before), and then each replacing line is the person's whose stretches hold most of the turns heard in it.
    KeptSpeakerNames::Decision decide(const QList<TranscriptSegment>& lines, const QSet<qint64>& voices) const;
    // A line the window made from a reached one keeps that line's speaker of before, its own words and where it lay.
    void follow(const TranscriptSegment& made, const ArchiveSpeakerMapping::Piece& piece);

    struct Origin {
        std::optional<qsizetype> speaker;  // by index in the kept speakers
        QUuid line;                         // the row as it stood when the labelling began
    };
    KeptSpeakerNames m_kept;
    QHash<QUuid, Origin> m_origins;
    QHash<QUuid, Stretch> m_unheldStretches;  // lines of no speaker of before when the labelling began (a pass's)
    // A line the labelling made of a reached one: its words and the stretch of the line it came from, as the window
    // handed them.
    struct Reached {
        qint64 words = 0;
        std::optional<Stretch> stretch = std::nullopt;
    };
    QHash<QUuid, Reached> m_reached;
    QList<VoiceTurn> m_turns;
    QSet<qint64> m_shownAsThem;  // kept ids shown as the remote side when the labelling began
    bool m_carried = false;
};

}  // namespace vesk
