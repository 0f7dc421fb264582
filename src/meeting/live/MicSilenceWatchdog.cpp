#include "meeting/live/MicSilenceWatchdog.h"

namespace vesk {

MicSilenceWatchdog::Action MicSilenceWatchdog::observe(float micLevel, bool systemAudioActive, float systemAudioLevel)
{
    if (micLevel >= silenceLevel) {
        m_silent = 0;
        return Action::none;
    }
    ++m_silent;
    const bool systemLoud = systemAudioLevel > loudSystemLevel;
    if (!m_didAttemptRemount && systemAudioActive && systemLoud && m_silent == remountAfter) {
        m_didAttemptRemount = true;
        m_silent = 0;
        return Action::remount;
    }
    // Only at the limit itself: silence that goes on counts past it without warning again.
    const int limit = systemLoud ? warnAfterWithSystemAudio : warnAfterAlone;
    return m_silent == limit ? Action::warn : Action::none;
}

void MicSilenceWatchdog::reset()
{
    m_silent = 0;
    m_didAttemptRemount = false;
}

std::optional<QString> MicSilenceWatchdog::noticeWithWarning(const std::optional<QString>& notice)
{
    if (notice && notice->contains(QStringLiteral("Microphone")))
        return std::nullopt;
    return notice ? *notice + QLatin1Char(' ') + warning : warning;
}

}  // namespace vesk
