#include "core/LinuxWording.h"

namespace vesk::LinuxWording {

namespace {

// "→" is U+2192; the macOS menu paths are matched with it exactly as the texts spell them.
constexpr Substitution kSubstitutions[] = {
    // There is no token field in Settings: one signs in there. Before the shortcut's own substitution below.
    {"Vesk API token not set. Open Settings (\u2318,) to add your token.",
     "Vesk API token not set. Sign in to Vesk in Settings (Ctrl+,)."},
    // A pointer clicks where a finger taps. Only these whole phrases, each naming a button: a key is still tapped.
    {"Tap below", "Click below"},
    {"Tap Refresh", "Click Refresh"},
    {"tap Copy", "click Copy"},
    {"tap Stop recording", "click Stop recording"},
    {"tap Resume recording", "click Resume recording"},
    {"tap Refresh", "click Refresh"},
    // The tray icon has no star: while tracking runs, a green dot sits in the corner of the program's mark.
    {"small green badge on the menu bar star", "small green dot on the tray icon"},
    {"small green badge on menu bar star", "small green dot on the tray icon"},
    // Takes are encoded by libx265 on the processor, not by a graphics chip.
    {"Lightest on GPU", "Lightest on the processor"},
    // Without frames there is no permission to point at: on X11 either the display the take films went away or its
    // X server stopped answering. Before the menu path's own substitution, which would land inside this sentence.
    {"Screen file isn\u2019t growing yet \u2014 check System Settings \u2192 Privacy & Security \u2192 Screen Recording "
     "for Vesk Assistant.",
     "Screen file isn\u2019t growing yet \u2014 check that the display being recorded is still connected and that its "
     "X server answers (screen recording needs an X11 session)."},
    // The PulseAudio server has no recording permission of its own: system audio is the monitor of the output
    // device, and it is the sound settings (or a sandbox's audio portal) that may keep it from the program.
    {"System Settings \u2192 Privacy & Security \u2192 Screen & System Audio Recording",
     "your desktop's sound settings (recording from the monitor of the output device)"},
    // Dictated text is typed through AT-SPI, which the program can switch on itself (the card offers it); the
    // applications that receive the text, not this one, must start after that. Before the menu path's own
    // substitution, which would land inside this sentence.
    {"Allow Vesk Assistant in System Settings \u2192 Privacy & Security \u2192 Accessibility, then quit (\u2318Q) and "
     "reopen the app.",
     "This desktop\u2019s accessibility is off, so the text was not typed. Switch it on below; apps started before "
     "that need a restart to receive text."},
    // Window titles and focused text come through AT-SPI.
    {"System Settings \u2192 Privacy & Security \u2192 Accessibility",
     "your desktop's accessibility settings (turn on assistive technologies)"},
    {"System Settings \u2192 Privacy & Security \u2192 Microphone", "your desktop's privacy settings for the microphone"},
    {"System Settings \u2192 Privacy & Security \u2192 Screen Recording",
     "an X11 session (screen recording needs one)"},
    {"System Settings \u2192 Privacy & Security \u2192 Camera", "your desktop's privacy settings for the camera"},
    // A browser's page is read through the accessibility bus, which the browser joins when assistive
    // technologies are on; there is no per-program automation grant. Before the menu path's own substitution.
    {"Grant Automation permission in System Settings \u2192 Privacy & Security \u2192 Automation.",
     "Switch on your desktop's accessibility support (assistive technologies) and restart the browser so that it "
     "shows its pages on the accessibility bus."},
    {"System Settings \u2192 Privacy & Security \u2192 Automation", "your desktop settings"},
    {"System Settings \u2192 Sound \u2192 Input", "your desktop's sound settings (input device)"},
    {"System Settings \u2192 General \u2192 Login Items", "your desktop's autostart settings"},
    // The settings show this only while no notification server answers; a running program then shows each
    // reminder as its own toast, and nothing keeps a reminder for a program that is not running.
    {"Optional: allow notifications in System Settings for reminders when the app isn't running.",
     "This desktop has no notification service, so meeting reminders show as a toast, and only while Vesk "
     "Assistant runs."},
    {"System Settings", "your desktop settings"},
    // A build run from the development tools; closing the window leaves the program running.
    {"run again from Xcode \u2014 do not rely on Stop alone",
     "start it again from the build folder \u2014 closing the window alone leaves it running"},
    // The on-device language model here is a model server on this computer, chosen in the settings.
    {"enable Apple Intelligence for richer coaching",
     "choose a local model under Settings \u2192 Meeting coach for richer coaching"},
    {"on-device with Apple Intelligence", "by the language model on this computer"},
    {"this Mac", "this computer"},
    {" the Mac ", " the computer "},
    {"Your Mac", "Your computer"},
    {"your Mac", "your computer"},
    {"\u2318,", "Ctrl+,"},
    {"\u2318Q", "Ctrl+Q"},
    {"\u2318V", "Ctrl+V"},
    {"Command-V", "Ctrl+V"},
    {"Finder", "the file manager"},
};

}  // namespace

std::span<const Substitution> substitutions()
{
    return kSubstitutions;
}

QString apply(const QString& text)
{
    QString result = text;
    for (const Substitution& substitution : kSubstitutions)
        result.replace(QString::fromUtf8(substitution.macWording), QString::fromUtf8(substitution.linuxWording));
    return result;
}

}  // namespace vesk::LinuxWording
