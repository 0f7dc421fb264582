#pragma once

#include "meeting/KeptSpeakerNames.h"

#include <QSet>

namespace vesk {

class SpeakerLabellingWork;
class ThemSpeakerRegistry;

// The remote speakers' names through a new labelling of the saved audio: the lines it does not reach keep their
// speakers, names and numbers, its new voices take numbers above theirs, and each kept name goes to the voice that
// took over its stretches.
class SpeakerNameCarry {
public:
    explicit SpeakerNameCarry(KeptSpeakerNames kept);

    // Resets the remote registry before the stream's first window: a plain reset while no name is kept.
    void reset(SpeakerLabellingWork& work, ThemSpeakerRegistry& registry);
    // True once a reset kept names through it.
    bool carried() const { return m_carried; }
    // Gives the kept names to the new voices and says which names the user should look at again.
    void apply(SpeakerLabellingWork& work) const;

private:
    KeptSpeakerNames m_kept;
    bool m_carried = false;
    QSet<qint64> m_oldIDs;
};

}  // namespace vesk
