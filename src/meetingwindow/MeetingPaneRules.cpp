#include "meetingwindow/MeetingPaneRules.h"

#include "meeting/live/SessionClock.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace vesk {

namespace {
using StatusKind = SessionStatus::Kind;
using SyncKind = SessionSyncState::Kind;

bool isUnderWay(StatusKind kind)
{
    return kind == StatusKind::loadingModel || kind == StatusKind::recording || kind == StatusKind::processing
           || kind == StatusKind::paused;
}
}  // namespace

std::optional<QString> MeetingPaneRules::usageWarningText(const std::optional<VeskUsageSummary>& usage)
{
    if (!usage)
        return std::nullopt;
    const qint64 remaining = usage->remaining.duration_seconds;
    if (remaining <= 0)
        return QStringLiteral("Monthly recording limit reached. Sync may fail until next period.");
    if (remaining >= usageWarningBelowSeconds)
        return std::nullopt;
    const qint64 minutes = remaining < secondsPerMinute ? 1 : remaining / secondsPerMinute;
    return QStringLiteral("About %1 min of recording left this month.").arg(minutes);
}

MeetingPaneRules::SyncStatusInfo MeetingPaneRules::syncStatusInfo(const SessionSyncState& state)
{
    switch (state.kind()) {
    case SyncKind::success:
        // The service's record id means nothing to the user; "Open in Vesk" beside the text leads to the record.
        return {QStringLiteral("Synced to Vesk."), false, true};
    case SyncKind::failed:
        return {state.text(), true, false};
    case SyncKind::syncing:
        if (state.waitsForTranscript())
            return {QStringLiteral("Waiting for the transcription to finish\u2026"), false, false};
        return {QStringLiteral("Uploading transcript to Vesk\u2026"), false, false};
    case SyncKind::idle:
        // Sync is offered again, and the line says why and what it will do.
        if (state.isSyncedBeforeChanges())
            return {syncedBeforeChangesText, false, false};
        break;
    }
    return {};
}

QString MeetingPaneRules::syncButtonTitle(const SessionSyncState& state)
{
    switch (state.kind()) {
    case SyncKind::syncing:
        return QStringLiteral("Syncing\u2026");
    case SyncKind::success:
        return QStringLiteral("Synced");
    case SyncKind::failed:
    case SyncKind::idle:
        break;
    }
    return QStringLiteral("Sync to Vesk");
}

bool MeetingPaneRules::syncButtonEnabled(bool canSync, bool hasSyncedThisTranscript)
{
    return canSync && !hasSyncedThisTranscript;
}

std::optional<QString> MeetingPaneRules::syncUnavailableReason(bool syncButtonEnabled, const SessionSyncState& state,
                                                              bool hasSyncedThisTranscript,
                                                              const SyncReadiness& readiness)
{
    if (syncButtonEnabled || hasSyncedThisTranscript || state.kind() == SyncKind::syncing)
        return std::nullopt;
    if (!readiness.signedIn)
        return QStringLiteral("Sign in to Vesk to sync.");
    if (!readiness.hasSegments)
        return QStringLiteral("Nothing to sync yet.");
    if (readiness.loadingModel)
        return QStringLiteral("Sync is possible once the speech model has loaded.");
    if (!readiness.hasWorkspace)
        return QStringLiteral("Choose a workspace to sync.");
    if (!readiness.workspaceTakesClients)
        return QStringLiteral("This workspace takes no meetings: choose another one to sync.");
    if (!readiness.hasClient)
        return QStringLiteral("Choose a client to sync.");
    return std::nullopt;
}

bool MeetingPaneRules::showsSyncAgain(bool hasSyncedThisTranscript, const SessionSyncState& state)
{
    return hasSyncedThisTranscript && state.kind() != SyncKind::syncing;
}

bool MeetingPaneRules::barButtonEnabled(const SessionStatus& status, const BarButtonInput& input)
{
    const bool hasText = input.passRuns ? input.standingTextHasLines : input.hasSegments;
    return !isUnderWay(status.kind()) && (hasText || input.viewingSavedMeeting);
}

QString MeetingPaneRules::meetingBarButtonTitle(const SessionStatus& status)
{
    return isUnderWay(status.kind()) ? QStringLiteral("Discard") : QStringLiteral("Done");
}

MeetingPaneRules::Controls MeetingPaneRules::sessionControls(const SessionStatus& status,
                                                             bool isRecoveringArchivedTranscript)
{
    const StatusKind kind = status.kind();
    if (kind == StatusKind::loadingModel || kind == StatusKind::recording)
        return Controls::stop;
    if (kind == StatusKind::processing || isRecoveringArchivedTranscript)
        return Controls::processing;
    if (kind == StatusKind::paused)
        return Controls::resumeOrEnd;
    return Controls::none;
}

bool MeetingPaneRules::showsSessionControls(const SessionStatus& status)
{
    return isUnderWay(status.kind());
}

bool MeetingPaneRules::showsDetailsBlock(const SessionStatus& status, bool isRecoveringArchivedTranscript,
                                         bool hasSegments, bool viewingSavedMeeting)
{
    const StatusKind kind = status.kind();
    return kind == StatusKind::paused || kind == StatusKind::processing || isRecoveringArchivedTranscript
           || hasSegments || viewingSavedMeeting;
}

bool MeetingPaneRules::showsCoachPanel(const SessionStatus& status, bool hasSegments, bool viewingSavedMeeting,
                                       bool hasCoachRecap, bool isGeneratingCoachRecap)
{
    const StatusKind kind = status.kind();
    const bool isRecording = kind == StatusKind::loadingModel || kind == StatusKind::recording;
    return hasSegments && !isRecording
           && (kind == StatusKind::paused || viewingSavedMeeting || hasCoachRecap || isGeneratingCoachRecap
               || kind != StatusKind::processing);
}

QString MeetingPaneRules::durationText(double seconds)
{
    // The history never stores a duration beyond these bounds; anything outside them reads as none.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds >= double(std::numeric_limits<qint32>::max()))
        return SessionClock::elapsedTimeText(0);
    return SessionClock::elapsedTimeText(std::floor(seconds));
}

QString MeetingPaneRules::historyStartText(const QDateTime& startedAt, const QLocale& locale)
{
    if (!startedAt.isValid())
        return {};
    static const QRegularExpression seconds(QStringLiteral("[:.]ss"));
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(seconds);
    const QDateTime local = startedAt.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ")
           + locale.toString(local.time(), timeFormat);
}

QString MeetingPaneRules::historySubtitle(double durationSeconds, const QString& startedText, bool synced,
                                          const QString& previewText)
{
    const QString separator = QStringLiteral(" \u00b7 ");
    QString subtitle = durationText(durationSeconds) + separator + startedText + separator
                       + (synced ? QStringLiteral("Synced") : QStringLiteral("Not synced"));
    if (!previewText.isEmpty())
        subtitle += QLatin1Char('\n') + previewText;
    return subtitle;
}

int MeetingPaneRules::bannerStripHeight(const QList<int>& bannerHeights, int room)
{
    int shown = 0;
    for (const int height : bannerHeights) {
        if (shown + height > room)
            break;
        shown += height;
    }
    if (shown == 0 && !bannerHeights.isEmpty())
        shown = bannerHeights.first();
    return shown;
}

}  // namespace vesk
