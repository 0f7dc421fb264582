#include "dictation/DictationMessages.h"

#include "core/Error.h"
#include "core/LinuxWording.h"
#include "speech/WhisperTranscriptionError.h"

#include <QStringList>
#include <array>

namespace vesk::DictationMessages {

namespace {

const std::array<const char*, 2> diskFullSigns{"no space left on device", "not enough space"};
const std::array<const char*, 3> corruptedCacheSigns{"mpsgraph", "e5bundlecache", "cannot open input file"};

template <std::size_t N>
bool containsAny(const QString& text, const std::array<const char*, N>& signs)
{
    return std::any_of(signs.begin(), signs.end(), [&](const char* sign) { return text.contains(QLatin1String(sign)); });
}

}  // namespace

const QString notReady = QStringLiteral("Dictation isn\u2019t ready yet \u2014 wait a moment after launching Vesk Assistant.");
const QString downloadModel = QStringLiteral("Download the dictation speech model in Settings, then try again.");
const QString meetingRecording = QStringLiteral("End or pause the meeting before using dictation.");
const QString meetingProcessing = QStringLiteral("Wait for meeting transcription to finish, then try dictation again.");
const QString noteDictating = QStringLiteral("Finish the note dictation first.");
const QString stillFinishing = QStringLiteral("Still finishing the last dictation \u2014 wait a moment, then try again.");
const QString stillLoading = QStringLiteral("Dictation model is still loading \u2014 try again in a few seconds.");
const QString microphoneRequired = QStringLiteral("Microphone access is required for dictation.");
const QString modelUnavailable = QStringLiteral("Dictation model unavailable \u2014 try restarting Vesk Assistant");
const QString couldNotPreparePrefix = QStringLiteral("Could not prepare dictation: ");
const QString maxDurationHint =
    QStringLiteral("Dictation stops automatically after 5 minutes. Use meeting mode for longer recordings.");
const QString timedOut = QStringLiteral("Transcription timed out. Try a shorter clip or quit and reopen Vesk Assistant.");
const QString couldNotMakeOut =
    QStringLiteral("Couldn't make out any speech. Try speaking louder or closer to the microphone.");
const QString microphoneDidNotStop =
    QStringLiteral("Microphone did not stop cleanly. Try quitting other apps using the mic, then try again.");
const QString noSpeech =
    QStringLiteral("No speech captured. Wait a moment after tapping to start, speak, then tap again to finish.");
const QString transcriptionFailedPrefix = QStringLiteral("Transcription failed: ");
// The two sentences that name the Mac are said for Linux by the one wording table.
const QString outOfDisk = LinuxWording::apply(
    QStringLiteral("Your Mac is out of disk space. Free at least 5 GB, then quit and reopen Vesk Assistant."));
const QString corruptedCache = QStringLiteral("Speech model cache was corrupted (often after running out of disk space). "
                                              "Quit and reopen Vesk Assistant to rebuild it.");
const QString allowAccessibility = LinuxWording::apply(
    QStringLiteral("Allow Vesk Assistant in System Settings \u2192 Privacy & Security \u2192 Accessibility, then quit "
                   "(\u2318Q) and reopen the app."));
const QString accessibilitySwitchedOn = QStringLiteral(
    "Accessibility is on. Apps started from now on receive dictated text; restart the ones that were already open.");
const QString accessibilityNotSwitchedOn = QStringLiteral(
    "The desktop did not switch accessibility on. Turn on assistive technologies in your desktop\u2019s "
    "accessibility settings.");

QString transcriptionFailureMessage(const std::exception_ptr& error)
{
    const QString described = describeError(error);
    const QString searched = (described + QLatin1Char(' ') + exceptionText(error)).toLower();
    if (containsAny(searched, diskFullSigns))
        return outOfDisk;
    if (containsAny(searched, corruptedCacheSigns))
        return corruptedCache;
    return transcriptionFailedPrefix + described;
}

}  // namespace vesk::DictationMessages
