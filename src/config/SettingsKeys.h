#pragma once

// Every key of the settings store, named once. Subsystems that read or write a key directly (without an
// accessor of AppSettings) use these names too.
namespace vesk::SettingsKeys {

inline constexpr auto apiBaseURL = "vesk.apiBaseURL";
inline constexpr auto lastWorkspaceID = "vesk.lastWorkspaceID";
inline constexpr auto lastClientID = "vesk.lastClientID";
inline constexpr auto recentClientIDsByWorkspace = "vesk.recentClientIDsByWorkspace";
inline constexpr auto meetingRemindersEnabled = "vesk.meetingRemindersEnabled";
inline constexpr auto meetingRemindersNotified = "vesk.meetingReminders.notified";
inline constexpr auto connectPendingState = "vesk.connect.pendingState";
inline constexpr auto didMigrateFromDoviIdentity = "vesk.didMigrateFromDoviIdentity";
inline constexpr auto whisperModelFolder = "vesk.whisperModelFolder";
inline constexpr auto dictationWhisperModelFolder = "vesk.dictationWhisperModelFolder";
inline constexpr auto speakerModelFolder = "vesk.speakerModelFolder";
inline constexpr auto screenRecordingQuality = "vesk.screenRecordingQuality";
inline constexpr auto transcriptionSpeechLanguage = "vesk.transcriptionSpeechLanguage";
inline constexpr auto englishSpellingPreference = "vesk.englishSpellingPreference";
inline constexpr auto dictationHotkey = "vesk.dictationHotkey";
inline constexpr auto dictationPasteDirectly = "vesk.dictationPasteDirectly";
inline constexpr auto dictationSaveHistoryToVesk = "vesk.dictationSaveHistoryToVesk";
inline constexpr auto dictationCleanUpSpeech = "vesk.dictationCleanUpSpeech";
inline constexpr auto speakerLabelsEnabled = "vesk.speakerLabelsEnabled";
inline constexpr auto fnUsageTypeBackup = "vesk.fnUsageTypeBackup";
inline constexpr auto vocabularyCorrections = "vesk.vocabularyCorrections";
inline constexpr auto vocabularyCorrectionsSeeded = "vesk.vocabularyCorrectionsSeeded";
inline constexpr auto vocabularyCorrectionsBoostV2 = "vesk.vocabularyCorrectionsBoostV2";
inline constexpr auto activityTrackingEnabled = "vesk.activityTrackingEnabled";
inline constexpr auto activityTrackingPaused = "vesk.activityTrackingPaused";
inline constexpr auto activityTrackingConsentCompleted = "vesk.activityTrackingConsentCompleted";
inline constexpr auto activityCaptureFullURLs = "vesk.activityCaptureFullURLs";
inline constexpr auto activityExcludedBundleIDs = "vesk.activityExcludedBundleIDs";
inline constexpr auto activityExcludedDomains = "vesk.activityExcludedDomains";
inline constexpr auto activityRecentlySeenApps = "vesk.activityRecentlySeenApps";
inline constexpr auto activityIdleThresholdSeconds = "vesk.activityIdleThresholdSeconds";
inline constexpr auto activityPollIntervalSeconds = "vesk.activityPollIntervalSeconds";
inline constexpr auto activityUploadIntervalSeconds = "vesk.activityUploadIntervalSeconds";
// Address of the appcast that "Check for Updates…" reads; empty: updates come from the package manager.
inline constexpr auto updateFeedURL = "vesk.updateFeedURL";
// The meeting coach's model server on this computer and the model it writes reviews with; no model: rule-based.
inline constexpr auto meetingCoachServerAddress = "vesk.meetingCoachServerAddress";
inline constexpr auto meetingCoachModelName = "vesk.meetingCoachModelName";
// Where the main window was last, its own geometry in screen coordinates.
inline constexpr auto mainWindowGeometry = "vesk.mainWindowGeometry";

}  // namespace vesk::SettingsKeys
