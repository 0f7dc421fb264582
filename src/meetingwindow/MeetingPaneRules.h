#pragma once

#include "meeting/base/SessionStates.h"
#include "service/VeskUsageSummary.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace vesk {

// What the meeting pane, its header and its sync bar show, as pure functions of the session's state.
class MeetingPaneRules {
public:
    // Recording time left below which the usage line warns, and the seconds of one minute.
    static constexpr qint64 usageWarningBelowSeconds = 300;
    static constexpr qint64 secondsPerMinute = 60;
    // The status line of a meeting whose record at the service holds its lines from before their latest changes.
    static inline const QString syncedBeforeChangesText =
        QStringLiteral("Synced before the latest changes: Sync sends the whole meeting again as a new record.");

    struct SyncStatusInfo {
        std::optional<QString> text;  // none: no status row
        bool isError = false;
        bool isSuccess = false;
        bool operator==(const SyncStatusInfo&) const = default;
    };
    // The buttons at the start of the header row.
    enum class Controls { none, stop, processing, resumeOrEnd };

    static std::optional<QString> usageWarningText(const std::optional<VeskUsageSummary>& usage);
    static SyncStatusInfo syncStatusInfo(const SessionSyncState& state);
    static QString syncButtonTitle(const SessionSyncState& state);
    static bool syncButtonEnabled(bool canSync, bool hasSyncedThisTranscript);
    // What the sync needs that it does not have yet, in the order the user gets it.
    struct SyncReadiness {
        bool signedIn = false;
        bool hasSegments = false;
        bool loadingModel = false;
        bool hasWorkspace = false;
        bool workspaceTakesClients = false;
        bool hasClient = false;
    };
    // Why "Sync to Vesk" is disabled, said beside it; none while it is enabled, syncing or already synced.
    static std::optional<QString> syncUnavailableReason(bool syncButtonEnabled, const SessionSyncState& state,
                                                        bool hasSyncedThisTranscript, const SyncReadiness& readiness);
    static bool showsSyncAgain(bool hasSyncedThisTranscript, const SessionSyncState& state);
    // What the caller's bar button ("Discard", "Done", "Close") acts on.
    struct BarButtonInput {
        bool hasSegments = false;
        // A pass over the saved audio rebuilds the transcript: the segments are its progress, and what the button
        // acts on ("Done" saves it) is the text that stands on disk meanwhile.
        bool passRuns = false;
        bool standingTextHasLines = false;
        bool viewingSavedMeeting = false;
    };
    static bool barButtonEnabled(const SessionStatus& status, const BarButtonInput& input);
    // "Discard" while a meeting is under way, "Done" once it has ended.
    static QString meetingBarButtonTitle(const SessionStatus& status);
    static Controls sessionControls(const SessionStatus& status, bool isRecoveringArchivedTranscript);
    // The controls and the elapsed time show while recording, finishing or paused.
    static bool showsSessionControls(const SessionStatus& status);
    static bool showsDetailsBlock(const SessionStatus& status, bool isRecoveringArchivedTranscript, bool hasSegments,
                                  bool viewingSavedMeeting);
    // The coach panel beside the transcript: once recording stops; while the meeting is being finished only when
    // a review exists or is being written; always for a saved meeting with a transcript.
    static bool showsCoachPanel(const SessionStatus& status, bool hasSegments, bool viewingSavedMeeting,
                                bool hasCoachRecap, bool isGeneratingCoachRecap);
    // Whole seconds, negative ones as 0: "%02d:%02d" below an hour, "%d:%02d:%02d" from an hour on.
    static QString durationText(double seconds);
    // The height of the banner strip: the banners (of these heights, in order) that fit whole within `room`, so
    // that none shows cut in half; at least the first. The rest scroll.
    static int bannerStripHeight(const QList<int>& bannerHeights, int room);
    // A saved meeting's start as its card shows it: the abbreviated date and the short time of the locale, without
    // seconds (some locales' short time has them).
    static QString historyStartText(const QDateTime& startedAt, const QLocale& locale);
    // A saved meeting's card subtitle: duration, start, sync state and, on a new line, the preview.
    static QString historySubtitle(double durationSeconds, const QString& startedText, bool synced,
                                   const QString& previewText);
};

}  // namespace vesk
