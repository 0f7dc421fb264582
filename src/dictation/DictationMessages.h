#pragma once

#include <QString>
#include <exception>

namespace vesk::DictationMessages {

// The sentences dictation shows, exactly as users read them.
extern const QString notReady;
extern const QString downloadModel;
extern const QString meetingRecording;
extern const QString meetingProcessing;
extern const QString noteDictating;
extern const QString stillFinishing;
extern const QString stillLoading;
extern const QString microphoneRequired;
extern const QString modelUnavailable;
extern const QString couldNotPreparePrefix;
extern const QString maxDurationHint;
extern const QString timedOut;
extern const QString couldNotMakeOut;
extern const QString microphoneDidNotStop;
extern const QString noSpeech;
extern const QString transcriptionFailedPrefix;
extern const QString outOfDisk;
extern const QString corruptedCache;
// Above a text that could not be typed because the desktop's accessibility is off; then what its button's switch
// did.
extern const QString allowAccessibility;
extern const QString accessibilitySwitchedOn;
extern const QString accessibilityNotSwitchedOn;

// The message for an engine error other than a time-out or an unloaded model: the disk and cache failures by
// what their descriptions say, else "Transcription failed: " and the error's own sentence.
QString transcriptionFailureMessage(const std::exception_ptr& error);

}  // namespace vesk::DictationMessages
