#pragma once

namespace vesk::NoteTexts {

// The note session's messages, shown in the panel's message line.
inline constexpr auto emptyNote = "Note is empty.";
inline constexpr auto signInFirst = "Sign in to Vesk first.";
inline constexpr auto restoredDraft = "Restored unsaved draft.";
inline constexpr auto microphoneDenied = "Microphone access denied.";
inline constexpr auto couldNotStartMicrophonePrefix = "Could not start microphone: ";
inline constexpr auto modelUnavailable = "Speech model unavailable \u2014 try restarting Vesk Assistant.";
inline constexpr auto micStalled = "Mic input stalled \u2014 tap Stop recording, then Resume.";
inline constexpr auto micStopped = "Microphone stopped \u2014 tap Resume recording.";
inline constexpr auto didNotStopCleanly = "Microphone did not stop cleanly. Try again.";
inline constexpr auto transcriptionFailedPrefix = "Transcription failed: ";
inline constexpr auto noSpeech = "Couldn't make out any speech. Try speaking louder or closer to the microphone.";

}  // namespace vesk::NoteTexts
