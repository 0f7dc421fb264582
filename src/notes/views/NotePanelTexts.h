#pragma once

namespace vesk::NotePanelTexts {

inline constexpr auto title = "New Note";
inline constexpr auto closeHelp = "Close without saving";
inline constexpr auto transcribing = "Transcribing\u2026";
inline constexpr auto micStalled = "Mic stalled";
inline constexpr auto recording = "Recording";
inline constexpr auto loadingModel = "Loading speech model\u2026";
inline constexpr auto notesCaption = "Notes";
inline constexpr auto placeholder = "Type here, or speak \u2014 text appears when you stop recording.";
inline constexpr auto stopRecording = "Stop recording";
inline constexpr auto resumeRecording = "Resume recording";
inline constexpr auto clientCaption = "Client";
inline constexpr auto generalNote = "General note";
inline constexpr auto generalNoteOnly = "General note \u2014 clients are available for work workspaces.";
inline constexpr auto loadingClients = "Loading clients\u2026";
inline constexpr auto discard = "Discard";
inline constexpr auto save = "Save";
inline constexpr auto saving = "Saving\u2026";
// Under a save the service could not take: the note is in the offline queue and goes with the next sync.
inline constexpr auto waitingToSend = "Saved on this computer \u2014 it will be sent to Vesk when it can be reached.";

}  // namespace vesk::NotePanelTexts
