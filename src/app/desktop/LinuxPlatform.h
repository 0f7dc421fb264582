#pragma once

#include "platform/linux/FfmpegMediaFileProbe.h"
#include "platform/linux/FfmpegTakeAudioDecoder.h"
#include "platform/linux/FfmpegTakeTrimmer.h"
#include "platform/linux/LinuxDesktopApplications.h"
#include "platform/linux/LogindSleepInhibitor.h"
#include "platform/linux/LogindWakeMonitor.h"
#include "platform/linux/NoFnKeyPreferences.h"
#include "platform/linux/PulseAudioSoundPlayer.h"
#include "platform/linux/PulseAudioSystem.h"
#include "platform/linux/SecretServiceStore.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XInputKeyMonitor.h"

namespace vesk {

class AccessibilityService;

// The desktop services this program runs on, chosen here and nowhere else: PulseAudio (also served by PipeWire),
// systemd-logind, the Secret Service, X11 with XInput2, AT-SPI and FFmpeg. Made once at start-up, after the
// application object, and kept until the program ends; everything else is handed the one it needs by reference.
// The keychain and the floating panels, reached from objects that live for the whole process, are told theirs
// here for as long as it lives.
class LinuxPlatform {
public:
    LinuxPlatform();
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    AudioSystem& audio() { return m_audio; }
    SoundPlayer& sounds() { return m_sounds; }
    SleepInhibitor& sleepInhibitor() { return m_sleepInhibitor; }
    SystemWakeMonitor& wakeMonitor() { return m_wakeMonitor; }
    KeyboardPreferences& keyboard() { return m_keyboard; }
    AccessibilityService& accessibility();
    DesktopWindows& windows() { return m_windows; }
    DesktopApplications& applications() { return m_applications; }
    GlobalKeyMonitor& keys() { return m_keys; }
    TakeAudioDecoder& takeDecoder() { return m_takeDecoder; }
    TakeTrimmer& takeTrimmer() { return m_takeTrimmer; }
    MediaFileProbe& mediaProbe() { return m_mediaProbe; }

private:
    PulseAudioSystem m_audio;
    PulseAudioSoundPlayer m_sounds;
    LogindSleepInhibitor m_sleepInhibitor;
    LogindWakeMonitor m_wakeMonitor;
    NoFnKeyPreferences m_keyboard;
    X11DesktopWindows m_windows;
    LinuxDesktopApplications m_applications;
    XInputKeyMonitor m_keys;
    FfmpegTakeAudioDecoder m_takeDecoder;
    FfmpegTakeTrimmer m_takeTrimmer;
    FfmpegMediaFileProbe m_mediaProbe;
    SecretServiceStore m_secrets;
};

}  // namespace vesk
