#pragma once

#include <QString>
#include <optional>

namespace vesk {

// Notices a microphone that stays silent while a meeting records: after 20 silent readings with loud system
// audio it asks for one remount of the microphone per capture stretch, and after 25 (loud system audio) or 40
// silent readings it asks for a warning. Pure logic; the session applies what it answers.
class MicSilenceWatchdog {
public:
    enum class Action { none, remount, warn };

    static constexpr float silenceLevel = 0.004f;        // readings below this are silent
    static constexpr float loudSystemLevel = 0.04f;      // system audio above this counts as someone talking
    static constexpr int remountAfter = 20;
    static constexpr int warnAfterWithSystemAudio = 25;
    static constexpr int warnAfterAlone = 40;
    static inline const QString warning = QStringLiteral(
        "Microphone is very quiet while recording — check the sound settings of this computer (input device and "
        "mute). System audio is still being captured.");

    // One microphone reading; the system audio's state at that moment.
    Action observe(float micLevel, bool systemAudioActive, float systemAudioLevel);
    // A new capture stretch: the count and the remount allowance start afresh.
    void reset();

    int consecutiveSilentReadings() const { return m_silent; }
    bool didAttemptRemount() const { return m_didAttemptRemount; }

    // The notice after a warning: the current notice, a blank, then the warning; unchanged (none) when the
    // notice already speaks of the microphone.
    static std::optional<QString> noticeWithWarning(const std::optional<QString>& notice);

private:
    int m_silent = 0;
    bool m_didAttemptRemount = false;
};

}  // namespace vesk
