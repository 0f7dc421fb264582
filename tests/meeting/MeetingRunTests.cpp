// The meeting in progress on its own: which work still counts as its, and how its active time adds up.
#include "meeting/live/MeetingRun.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(MeetingRun, WorkCountsOnlyForItsOwnMeetingGenerationAndUncancelledToken)
{
    MeetingRun run;
    run.adopt(QStringLiteral("meeting-a"), std::nullopt);
    const qint64 began = run.advanceGeneration();
    CancellationToken cancelled;
    cancelled.cancel();
    const struct {
        const char* name;
        qint64 generation;
        std::optional<QString> meetingID;
        std::optional<CancellationToken> token;
        bool current;
    } cases[] = {
        {"this meeting's work", began, QStringLiteral("meeting-a"), CancellationToken(), true},
        {"without a token", began, QStringLiteral("meeting-a"), std::nullopt, true},
        {"a cancelled token", began, QStringLiteral("meeting-a"), cancelled, false},
        {"an earlier generation", began - 1, QStringLiteral("meeting-a"), std::nullopt, false},
        {"another meeting", began, QStringLiteral("meeting-b"), std::nullopt, false},
        {"a meeting without an id", began, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run.isCurrent(c.generation, c.meetingID, c.token), c.current) << c.name;

    // Moving the generation on makes what began before stale, also for the same meeting.
    run.advanceGeneration();
    EXPECT_FALSE(run.isCurrent(began, QStringLiteral("meeting-a")));
    EXPECT_TRUE(run.isCurrent(run.generation(), QStringLiteral("meeting-a")));
}

TEST(MeetingRun, TheOpenStretchCountsOnlyWhileRecordingAndAddsUpWhenItCloses)
{
    MeetingRun run;
    const QDateTime start(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    run.resetClock(30);
    run.openStretch(start);
    EXPECT_DOUBLE_EQ(run.activeSeconds(true, start.addSecs(20)), 50);
    EXPECT_DOUBLE_EQ(run.activeSeconds(false, start.addSecs(20)), 30);

    run.closeStretch(start.addSecs(45));
    EXPECT_FALSE(run.hasOpenStretch());
    EXPECT_DOUBLE_EQ(run.accumulatedSeconds(), 75);
    // A second close adds nothing: the stretch is counted once.
    run.closeStretch(start.addSecs(90));
    EXPECT_DOUBLE_EQ(run.activeSeconds(true, start.addSecs(90)), 75);
}

TEST(MeetingRun, TextsAnnounceOnlyAChange)
{
    MeetingRun run;
    QSignalSpy title(&run, &MeetingRun::titleChanged);
    QSignalSpy interim(&run, &MeetingRun::interimTextChanged);
    QSignalSpy notice(&run, &MeetingRun::systemAudioNoticeChanged);
    for (int i = 0; i < 2; ++i) {
        run.setTitle(QStringLiteral("Budget review"));
        run.setInterimText(QStringLiteral("Recording now"));
        run.setSystemAudioNotice(QStringLiteral("Microphone only"));
    }
    run.setSystemAudioNotice(std::nullopt);
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(interim.count(), 1);
    EXPECT_EQ(notice.count(), 2);
    EXPECT_EQ(run.systemAudioNotice(), std::nullopt);
}

}  // namespace
