#pragma once

#include "meeting/KeptSpeakerNames.h"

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

    // Resets the remote registry before the stream's first window, `lines` as they stand: the speakers of before
    // stay in it without a voice, with their names and numbers, so a name given to a line not yet reached is its
    // speaker's. A plain reset where the lines hold no remote speaker.
    void reset(const QList<TranscriptSegment>& lines, ThemSpeakerRegistry& registry);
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
    KeptSpeakerNames m_kept;
    bool m_carried = false;
};

}  // namespace vesk
