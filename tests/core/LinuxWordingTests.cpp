#include "core/LinuxWording.h"

#include <QString>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

struct WordingCase {
    const char* mac;
    const char* linux;
};

const WordingCase kCases[] = {
    {"Vesk Assistant transcribes your meetings privately on this Mac \u2014 no audio ever leaves your device.",
     "Vesk Assistant transcribes your meetings privately on this computer \u2014 no audio ever leaves your device."},
    {"Allow \u201cVesk Assistant\u201d under System Settings \u2192 Privacy & Security \u2192 Screen & System Audio "
     "Recording, then quit and reopen the app.",
     "Allow \u201cVesk Assistant\u201d under your desktop's sound settings (recording from the monitor of the output "
     "device), then quit and reopen the app."},
    {"Allow Vesk Assistant in System Settings \u2192 Privacy & Security \u2192 Accessibility, then quit (\u2318Q) and "
     "reopen the app.",
     // Here the dictation card offers the switch, and the applications receiving text are the ones to restart.
     "This desktop\u2019s accessibility is off, so the text was not typed. Switch it on below; apps started before "
     "that need a restart to receive text."},
    {"Optional: allow notifications in System Settings for reminders when the app isn't running.",
     "This desktop has no notification service, so meeting reminders show as a toast, and only while Vesk "
     "Assistant runs."},
    {"Vesk API token not set. Open Settings (\u2318,) to add your token.",
     "Vesk API token not set. Sign in to Vesk in Settings (Ctrl+,)."},
    {"Models appear to be on disk but weren't linked yet. Tap below to use them without downloading again.",
     "Models appear to be on disk but weren't linked yet. Click below to use them without downloading again."},
    {"Always show the result panel; tap Copy when you want the text on the clipboard.",
     "Always show the result panel; click Copy when you want the text on the clipboard."},
    // Buttons are clicked, in every sentence that names one.
    {"Mic input stalled \u2014 tap Stop recording, then Resume.",
     "Mic input stalled \u2014 click Stop recording, then Resume."},
    {"Microphone stopped \u2014 tap Resume recording.", "Microphone stopped \u2014 click Resume recording."},
    {"End the meeting or tap Refresh to generate a review from the transcript.",
     "End the meeting or click Refresh to generate a review from the transcript."},
    {"Tap Refresh to generate a review from the transcript.", "Click Refresh to generate a review from the transcript."},
    // The tray icon shows a green dot while tracking runs; there is no star.
    {"Tracking active \u2014 small green badge on menu bar star", "Tracking active \u2014 small green dot on the tray icon"},
    {"You can pause tracking anytime, exclude apps or domains, and sign out to stop uploads. A small green badge on the "
     "menu bar star shows when tracking is active.",
     "You can pause tracking anytime, exclude apps or domains, and sign out to stop uploads. A small green dot on the "
     "tray icon shows when tracking is active."},
    {"Lightest on GPU \u2014 fine for long takes", "Lightest on the processor \u2014 fine for long takes"},
    // A take without frames on X11: the display and its server are what to check, not a permission.
    {"Screen file isn\u2019t growing yet \u2014 check System Settings \u2192 Privacy & Security \u2192 Screen "
     "Recording for Vesk Assistant.",
     "Screen file isn\u2019t growing yet \u2014 check that the display being recorded is still connected and that its X "
     "server answers (screen recording needs an X11 session)."},
    // The pane named alone, in the page's help, keeps its own substitution.
    {"To record the screen, log in to System Settings \u2192 Privacy & Security \u2192 Screen Recording, then come back.",
     "To record the screen, log in to an X11 session (screen recording needs one), then come back."},
    // A key is still tapped: only phrases naming a button change.
    {"Double-tap the hotkey to lock; tap it again to stop.", "Double-tap the hotkey to lock; tap it again to stop."},
    {"Show app in Finder", "Show app in the file manager"},
    {"Your Mac is out of disk space. Free at least 5 GB, then quit and reopen Vesk Assistant.",
     "Your computer is out of disk space. Free at least 5 GB, then quit and reopen Vesk Assistant."},
    {"Paste with Command-V", "Paste with Ctrl+V"},
    {"Open System Settings", "Open your desktop settings"},
    // A browser is read through the accessibility bus: no automation grant exists to point the user at.
    {"Browser tab read returned no page for %1. Grant Automation permission in System Settings \u2192 Privacy & "
     "Security \u2192 Automation.",
     "Browser tab read returned no page for %1. Switch on your desktop's accessibility support (assistive "
     "technologies) and restart the browser so that it shows its pages on the accessibility bus."},
    {"Microphone is very quiet \u2014 check System Settings \u2192 Sound \u2192 Input (device and mute).",
     "Microphone is very quiet \u2014 check your desktop's sound settings (input device) (device and mute)."},
    {"Live captions may drop labels first if the Mac falls behind.",
     "Live captions may drop labels first if the computer falls behind."},
    {"If this build number or path does not change after rebuilding, quit the app with \u2318Q and run again from "
     "Xcode \u2014 do not rely on Stop alone.",
     "If this build number or path does not change after rebuilding, quit the app with Ctrl+Q and start it again "
     "from the build folder \u2014 closing the window alone leaves it running."},
    {"Quick local review \u2014 enable Apple Intelligence for richer coaching",
     "Quick local review \u2014 choose a local model under Settings \u2192 Meeting coach for richer coaching"},
    {"Coached on-device with Apple Intelligence", "Coached by the language model on this computer"},
    // Words that do not name the platform stay as they are.
    {"Meeting model \u2014 high accuracy, used for recording sessions", "Meeting model \u2014 high accuracy, used for "
                                                                        "recording sessions"},
    {"Macros and Commands", "Macros and Commands"},
};

}  // namespace

TEST(LinuxWording, SaysPlatformWordsAsALinuxUserNeedsThem)
{
    for (const WordingCase& c : kCases)
        EXPECT_EQ(LinuxWording::apply(QString::fromUtf8(c.mac)), QString::fromUtf8(c.linux)) << c.mac;
}

TEST(LinuxWording, EverySubstitutionLeavesNoMacWordingAndIsStableWhenAppliedAgain)
{
    for (const LinuxWording::Substitution& substitution : LinuxWording::substitutions()) {
        const QString mac = QStringLiteral("Before %1 after.").arg(QString::fromUtf8(substitution.macWording));
        const QString once = LinuxWording::apply(mac);
        EXPECT_EQ(once, QStringLiteral("Before %1 after.").arg(QString::fromUtf8(substitution.linuxWording)))
            << substitution.macWording;
        EXPECT_EQ(LinuxWording::apply(once), once) << substitution.macWording;
        for (const LinuxWording::Substitution& other : LinuxWording::substitutions())
            EXPECT_FALSE(once.contains(QString::fromUtf8(other.macWording))) << substitution.macWording;
    }
}
