#include "TestHome.h"
#include "companion/MeetingPrepStore.h"
#include "app/ports/CompanionMeetingPreparation.h"
#include "meeting/account/SessionMeetingPrep.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

VeskCalendarEvent prepEvent(const QString& title, const QString& start = QStringLiteral("2026-03-05T10:00:00Z"))
{
    VeskCalendarEvent e;
    e.title = title;
    e.start = start;
    return e;
}

// The session's sheet state over the real prep store in a temporary home.
class SessionMeetingPrepTest : public ::testing::Test {
protected:
    void SetUp() override { prep.setLink(store); }

    test::TestHome home;
    CompanionMeetingPreparation store;
    SessionMeetingPrep prep;
};

}  // namespace

// At a meeting's start the sheet of its event becomes the active one; an active sheet (a reminder's) is kept, and
// an event without a stored sheet leaves none.
TEST_F(SessionMeetingPrepTest, SheetAtMeetingStart)
{
    prep.resolveAtStart(prepEvent("Budget review"));
    EXPECT_FALSE(prep.activeMeetingPrep());

    store.prepForEvent(prepEvent("Budget review"));
    prep.resolveAtStart(std::nullopt);
    EXPECT_FALSE(prep.activeMeetingPrep());
    prep.resolveAtStart(prepEvent("Budget review"));
    ASSERT_TRUE(prep.activeMeetingPrep());
    EXPECT_EQ(prep.activeMeetingPrep()->id, "2026-03-05T10:00:00Z|Budget review");

    store.prepForEvent(prepEvent("Standup"));
    prep.resolveAtStart(prepEvent("Standup"));
    EXPECT_EQ(prep.activeMeetingPrep()->meetingTitle, "Budget review");

    prep.activate("2026-03-05T10:00:00Z|Standup");
    EXPECT_EQ(prep.activeMeetingPrep()->meetingTitle, "Standup");
    prep.activate("no such key");
    EXPECT_FALSE(prep.activeMeetingPrep());
}

// A save stores the sheet and the active one follows the value passed; a deleted sheet stays deleted when an
// editor that still shows it saves again.
TEST_F(SessionMeetingPrepTest, SavesFollowTheActiveSheetAndNeverBringADeletedOneBack)
{
    store.prepForEvent(prepEvent("Budget review"));
    const QString key = QStringLiteral("2026-03-05T10:00:00Z|Budget review");
    prep.activate(key);
    QSignalSpy changed(&prep, &SessionMeetingPrep::activeMeetingPrepChanged);
    QSignalSpy deleted(&prep, &SessionMeetingPrep::meetingPrepDeleted);

    MeetingPrep edited = *prep.activeMeetingPrep();
    edited.notes = "Bring the numbers";
    prep.saveMeetingPrep(edited);
    EXPECT_EQ(MeetingPrepStore::find(key)->notes, "Bring the numbers");
    EXPECT_EQ(prep.activeMeetingPrep(), edited);
    EXPECT_EQ(changed.count(), 1);

    prep.deleteMeetingPrep(key);
    EXPECT_FALSE(prep.activeMeetingPrep());
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_TRUE(MeetingPrepStore::loadAll().isEmpty());

    edited.notes = "typed in another window";
    prep.saveMeetingPrep(edited);
    EXPECT_FALSE(MeetingPrepStore::find(key));
    EXPECT_FALSE(prep.activeMeetingPrep());

    // An explicit open of the event makes a new blank sheet.
    store.prepForEvent(prepEvent("Budget review"));
    ASSERT_TRUE(MeetingPrepStore::find(key));
    EXPECT_EQ(MeetingPrepStore::find(key)->readiness(), 0);
}

// Deleting removes every sheet with the id and writes the rest unpruned; an unknown id changes nothing.
TEST_F(SessionMeetingPrepTest, DeleteKeepsTheOtherSheetsUnpruned)
{
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-100);
    MeetingPrep expired = MeetingPrep::create("old", "Old", "x", MeetingPrepTemplateID::blank, old);
    MeetingPrep twin = MeetingPrep::create("twin", "Twin", "x", MeetingPrepTemplateID::kickoff, old);
    MeetingPrepStore::saveAll({twin, expired, twin});
    prep.deleteMeetingPrep("unknown");
    EXPECT_EQ(MeetingPrepStore::loadAll().size(), 3);
    prep.deleteMeetingPrep("twin");
    const QList<MeetingPrep> left = MeetingPrepStore::loadAll();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().id, "old");
    EXPECT_EQ(CompanionMeetingPreparation::readiness("old"), 0);
    EXPECT_EQ(CompanionMeetingPreparation::readiness("twin"), std::nullopt);
}
