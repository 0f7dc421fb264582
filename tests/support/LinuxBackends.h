#pragma once

#include "platform/linux/AtspiAccessibilityService.h"
#include "platform/linux/FfmpegMediaFileProbe.h"
#include "platform/linux/FfmpegTakeAudioDecoder.h"
#include "platform/linux/FfmpegTakeTrimmer.h"
#include "platform/linux/LinuxDesktopApplications.h"
#include "platform/linux/LogindSleepInhibitor.h"
#include "platform/linux/LogindWakeMonitor.h"
#include "platform/linux/NoFnKeyPreferences.h"
#include "platform/linux/PulseAudioConnection.h"
#include "platform/linux/PulseAudioSoundPlayer.h"
#include "platform/linux/PulseAudioSystem.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XInputKeyMonitor.h"

// The desktop services the program chooses, for tests that run on the real desktop: each made on first use and
// kept for the test program, as the program keeps its own for the process. Only a test program that links the
// Linux backends includes this.
namespace vesk::test {

inline PulseAudioSystem& linuxAudio()
{
    static PulseAudioSystem audio(PulseAudioConnection::shared());
    return audio;
}

inline PulseAudioSoundPlayer& linuxSounds()
{
    // Never destroyed: a cue may still be playing on the connection's thread when the program ends.
    static auto* sounds = new PulseAudioSoundPlayer(PulseAudioConnection::shared());
    return *sounds;
}

inline LogindSleepInhibitor& linuxSleepInhibitor()
{
    static LogindSleepInhibitor inhibitor;
    return inhibitor;
}

inline LogindWakeMonitor& linuxWakeMonitor()
{
    static auto* monitor = new LogindWakeMonitor();
    return *monitor;
}

inline NoFnKeyPreferences& linuxKeyboard()
{
    static NoFnKeyPreferences keyboard;
    return keyboard;
}

inline AtspiAccessibilityService& linuxAccessibility()
{
    return AtspiAccessibilityService::instance();
}

inline X11DesktopWindows& linuxWindows()
{
    static X11DesktopWindows windows;
    return windows;
}

inline LinuxDesktopApplications& linuxApplications()
{
    static LinuxDesktopApplications applications(linuxWindows(), linuxAccessibility());
    return applications;
}

inline XInputKeyMonitor& linuxKeys()
{
    static auto* keys = new XInputKeyMonitor();
    return *keys;
}

inline FfmpegTakeAudioDecoder& linuxTakeDecoder()
{
    static FfmpegTakeAudioDecoder decoder;
    return decoder;
}

inline FfmpegTakeTrimmer& linuxTakeTrimmer()
{
    static FfmpegTakeTrimmer trimmer;
    return trimmer;
}

inline FfmpegMediaFileProbe& linuxMediaProbe()
{
    static FfmpegMediaFileProbe probe;
    return probe;
}

}  // namespace vesk::test
