#include "meetingwindow/MeetingPaneRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;
using Rules = MeetingPaneRules;
using Status = SessionStatus;
using Sync = SessionSyncState;

namespace {

std::optional<VeskUsageSummary> usageLeft(qint64 seconds)
{
    VeskUsageSummary usage;
    usage.remaining.duration_seconds = seconds;
    return usage;
}

}  // namespace

TEST(MeetingPaneRules, UsageWarningPerRemainingTime)
{
    const QString limit = "Monthly recording limit reached. Sync may fail until next period.";
    const struct {
        std::optional<qint64> remaining;
        std::optional<QString> text;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {-30, limit},
        {0, limit},
        {1, QString("About 1 min of recording left this month.")},
        {59, QString("About 1 min of recording left this month.")},
        {60, QString("About 1 min of recording left this month.")},
        {119, QString("About 1 min of recording left this month.")},
        {120, QString("About 2 min of recording left this month.")},
        {299, QString("About 4 min of recording left this month.")},
        {300, std::nullopt},
        {86400, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining.value_or(-9999));
        EXPECT_EQ(Rules::usageWarningText(c.remaining ? usageLeft(*c.remaining) : std::nullopt), c.text);
    }
}

TEST(MeetingPaneRules, SyncControlsPerSyncState)
{
    const struct {
        const char* name;
        Sync state;
        bool synced;
        bool canSync;
        QString text;  // empty: no status row
        bool isError;
        bool isSuccess;
        QString button;
        bool buttonEnabled;
        bool syncAgain;
    } cases[] = {
        {"not yet synced", Sync::idle(), false, true, "", false, false, "Sync to Vesk", true, false},
        {"not yet synced, nothing to sync", Sync::idle(), false, false, "", false, false, "Sync to Vesk", false, false},
        {"first sync running", Sync::syncing(), false, false, "Uploading transcript to Vesk\u2026", false, false,
         "Syncing\u2026", false, false},
        {"first sync waiting for a pass", Sync::waitingForTranscript(), false, false,
         "Waiting for the transcription to finish\u2026", false, false, "Syncing\u2026", false, false},
        {"failed first sync", Sync::failed("Choose a workspace to sync into."), false, true,
         "Choose a workspace to sync into.", true, false, "Sync to Vesk", true, false},
        {"synced", Sync::success("R-7", QString("/records/R-7")), true, true, "Synced to Vesk.", false, true,
         "Synced", false, true},
        {"synced before the latest changes", Sync::syncedBeforeChanges(), false, true,
         "Synced before the latest changes: Sync sends the whole meeting again as a new record.", false, false,
         "Sync to Vesk", true, false},
        {"re-sync running", Sync::syncing(), true, false, "Uploading transcript to Vesk\u2026", false, false,
         "Syncing\u2026", false, false},
        {"re-sync failed", Sync::failed("Server error."), true, true, "Server error.", true, false, "Sync to Vesk",
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rules::SyncStatusInfo info = Rules::syncStatusInfo(c.state);
        EXPECT_EQ(info.text.value_or(QString()), c.text);
        EXPECT_EQ(info.text.has_value(), !c.text.isEmpty());
        EXPECT_EQ(info.isError, c.isError);
        EXPECT_EQ(info.isSuccess, c.isSuccess);
        EXPECT_EQ(Rules::syncButtonTitle(c.state), c.button);
        EXPECT_EQ(Rules::syncButtonEnabled(c.canSync, c.synced), c.buttonEnabled);
        EXPECT_EQ(Rules::showsSyncAgain(c.synced, c.state), c.syncAgain);
    }
}

// A disabled "Sync to Vesk" says why beside it, first what the user must do first.
TEST(MeetingPaneRules, SyncUnavailableReasonNamesWhatIsMissingFirst)
{
    using Ready = Rules::SyncReadiness;
    const Ready ready{true, true, false, true, true, true};
    const SessionSyncState idle = SessionSyncState::idle();
    const struct {
        const char* name;
        bool enabled;
        SessionSyncState state;
        bool synced;
        Ready readiness;
        std::optional<QString> reason;
    } cases[] = {
        {"enabled", true, idle, false, ready, std::nullopt},
        {"syncing", false, SessionSyncState::syncing(), false, ready, std::nullopt},
        {"already synced", false, idle, true, ready, std::nullopt},
        {"signed out", false, idle, false, {false, false, false, false, false, false}, "Sign in to Vesk to sync."},
        {"no transcript", false, idle, false, {true, false, false, false, false, false}, "Nothing to sync yet."},
        {"model loading", false, idle, false, {true, true, true, true, true, true},
         "Sync is possible once the speech model has loaded."},
        {"no workspace", false, idle, false, {true, true, false, false, false, false}, "Choose a workspace to sync."},
        {"workspace without clients", false, idle, false, {true, true, false, true, false, false},
         "This workspace takes no meetings: choose another one to sync."},
        {"no client", false, idle, false, {true, true, false, true, true, false}, "Choose a client to sync."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rules::syncUnavailableReason(c.enabled, c.state, c.synced, c.readiness), c.reason) << c.name;
}

TEST(MeetingPaneRules, HeaderControlsAndBarButtonPerStatus)
{
    using C = Rules::Controls;
    const struct {
        Status status;
        bool recovering;
        C controls;
        bool controlsShown;
        QString barTitle;
        bool barEnabled;  // with a transcript
    } cases[] = {
        {Status::loadingModel(), false, C::stop, true, "Discard", false},
        {Status::recording(), false, C::stop, true, "Discard", false},
        {Status::recording(), true, C::stop, true, "Discard", false},
        {Status::processing(), false, C::processing, true, "Discard", false},
        {Status::paused(), false, C::resumeOrEnd, true, "Discard", false},
        {Status::paused(), true, C::processing, true, "Discard", false},
        {Status::idle(), false, C::none, false, "Done", true},
        {Status::idle(), true, C::processing, false, "Done", true},
        {Status::error("No microphone."), false, C::none, false, "Done", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.label().toStdString() + (c.recovering ? " recovering" : ""));
        EXPECT_EQ(Rules::sessionControls(c.status, c.recovering), c.controls);
        EXPECT_EQ(Rules::showsSessionControls(c.status), c.controlsShown);
        EXPECT_EQ(Rules::meetingBarButtonTitle(c.status), c.barTitle);
        EXPECT_EQ(Rules::barButtonEnabled(c.status, {.hasSegments = true}), c.barEnabled);
    }
    // What there is to act on: the transcript, a saved meeting, and while a pass over the saved audio rebuilds the
    // transcript (the segments are its progress) the text that stands on disk.
    const struct {
        const char* name;
        Rules::BarButtonInput input;
        bool enabled;
    } texts[] = {
        {"nothing", {}, false},
        {"a saved meeting", {.viewingSavedMeeting = true}, true},
        {"a pass before its first window, text standing", {.passRuns = true, .standingTextHasLines = true}, true},
        {"a pass with progress, text standing", {.hasSegments = true, .passRuns = true, .standingTextHasLines = true}, true},
        {"a pass with progress, nothing standing", {.hasSegments = true, .passRuns = true}, false},
        {"a pass over a saved meeting", {.passRuns = true, .viewingSavedMeeting = true}, true},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(Rules::barButtonEnabled(Status::idle(), t.input), t.enabled) << t.name;
        EXPECT_FALSE(Rules::barButtonEnabled(Status::processing(), t.input)) << t.name;
    }
}

TEST(MeetingPaneRules, DetailsBlockShowsOnceThereIsAMeeting)
{
    EXPECT_FALSE(Rules::showsDetailsBlock(Status::loadingModel(), false, false, false));
    EXPECT_FALSE(Rules::showsDetailsBlock(Status::recording(), false, false, false));
    EXPECT_TRUE(Rules::showsDetailsBlock(Status::recording(), false, true, false));
    EXPECT_TRUE(Rules::showsDetailsBlock(Status::paused(), false, false, false));
    EXPECT_TRUE(Rules::showsDetailsBlock(Status::processing(), false, false, false));
    EXPECT_TRUE(Rules::showsDetailsBlock(Status::idle(), true, false, false));
    EXPECT_TRUE(Rules::showsDetailsBlock(Status::idle(), false, false, true));
}

TEST(MeetingPaneRules, CoachPanelShowsOnceRecordingStopsAndWhileFinishingOnlyWithAReview)
{
    const struct {
        const char* name;
        Status status;
        bool segments;
        bool saved;
        bool recap;
        bool generating;
        bool shows;
    } cases[] = {
        {"finished meeting", Status::idle(), true, false, false, false, true},
        {"paused", Status::paused(), true, false, false, false, true},
        {"error with a transcript", Status::error("No microphone."), true, false, false, false, true},
        {"no transcript", Status::idle(), false, false, true, true, false},
        {"saved meeting without lines", Status::idle(), false, true, false, false, false},
        {"saved meeting", Status::idle(), true, true, false, false, true},
        {"recording", Status::recording(), true, false, true, true, false},
        {"loading the model", Status::loadingModel(), true, true, true, true, false},
        {"finishing", Status::processing(), true, false, false, false, false},
        {"finishing with a review", Status::processing(), true, false, true, false, true},
        {"finishing while a review is written", Status::processing(), true, false, false, true, true},
        {"finishing a saved meeting", Status::processing(), true, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rules::showsCoachPanel(c.status, c.segments, c.saved, c.recap, c.generating), c.shows);
    }
}

TEST(MeetingPaneRules, DurationAndHistorySubtitle)
{
    const struct {
        double seconds;
        QString text;
    } cases[] = {{0, "00:00"},       {59.9, "00:59"},     {65.7, "01:05"},
                 {3599.99, "59:59"}, {3600, "1:00:00"},   {3661, "1:01:01"},
                 {-5, "00:00"},      {std::nan(""), "00:00"}, {std::numeric_limits<double>::infinity(), "00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(Rules::durationText(c.seconds), c.text) << c.seconds;
    const QDateTime start(QDate(2026, 3, 4), QTime(9, 5, 30));
    EXPECT_EQ(Rules::historyStartText(start, QLocale::c()), "4 Mar 2026, 09:05");
    EXPECT_EQ(Rules::historyStartText(QDateTime(), QLocale::c()), "");
    EXPECT_EQ(Rules::historySubtitle(303, "4 Mar 2026, 09:00", false, ""),
              QStringLiteral("05:03 \u00b7 4 Mar 2026, 09:00 \u00b7 Not synced"));
    EXPECT_EQ(Rules::historySubtitle(60, "d", true, "Me: hello"), QStringLiteral("01:00 \u00b7 d \u00b7 Synced\nMe: hello"));
}

// The banner strip shows only whole banners: as many as fit the room the transcript leaves, at least the first
// (whole, even where the room is smaller); the rest scroll.
TEST(MeetingPaneRules, TheBannerStripTakesWholeBannersWithinItsRoom)
{
    const struct {
        const char* name;
        QList<int> heights;
        int room;
        int shown;
    } cases[] = {
        {"all fit", {30, 40}, 200, 70},
        {"three tall banners fit when there is room", {60, 80, 70}, 300, 210},
        {"the third would be cut", {30, 40, 40}, 100, 70},
        {"the room is the limit", {30, 40, 40}, 60, 30},
        {"no room still shows the first", {30, 40}, 0, 30},
        {"a first banner taller than the room shows whole", {120, 40}, 100, 120},
        {"no banners", {}, 200, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rules::bannerStripHeight(c.heights, c.room), c.shown) << c.name;
}
