#pragma once

#include <QString>

namespace vesk {

class SoundPlayer;

// The short sounds at the start and the end of listening. A cue that is still playing is stopped and started
// again from the beginning, never played twice at once.
class DictationSoundCues {
public:
    static constexpr double startVolume = 0.45;
    static constexpr double stopVolume = 0.4;

    explicit DictationSoundCues(SoundPlayer& player);

    void playStart();
    void playStop();

    // The cue files shipped with the program (empty when the installation lacks them: that cue is silent).
    static QString startCueFile();
    static QString stopCueFile();

private:
    SoundPlayer& m_player;
};

}  // namespace vesk
