#include "MeetingWindowFixture.h"

#include "app/ports/SessionMeetingWindowServices.h"
#include "companion/MeetingPrepStore.h"
#include "companion/views/MeetingPrepEditorView.h"
#include "companion/views/MeetingPrepLiveStrip.h"
#include "app/ports/CompanionMeetingPreparation.h"
#include "TranscriptionSessionTestAccess.h"

#include <QCheckBox>

using namespace vesk;
using Mode = MeetingContentMode;
using Status = TranscriptionSession::Status;

namespace {

const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(1800);

VeskCalendarEvent budgetReview()
{
    return VeskCalendarEvent{QStringLiteral("Budget review"), start.toString(Qt::ISODate),
                             start.addSecs(3600).toString(Qt::ISODate), {}, QStringLiteral("https://meet.example.org/x")};
}

// Meeting windows over a real session whose preparation link and window services use the prep store of the
// test's home, as the program wires them.
class MeetingPrepWindowTest : public test::MeetingWindowTest {
protected:
    TranscriptionSession& storeSession()
    {
        TranscriptionSession& s = create();
        SessionCompanions companions;
        companions.preparation = &preparation;
        s.wire({.companions = companions});
        storeServices = std::make_unique<SessionMeetingWindowServices>(s, nullptr);
        return s;
    }
    TranscriptWindowView& storeWindow(bool embedded = false)
    {
        view = std::make_unique<TranscriptWindowView>(*session, *storeServices, embedded);
        return *view;
    }
    MeetingPrepEditorView* editor() const { return view->pages().prepEditor(); }
    void TearDown() override
    {
        other.reset();
        view.reset();
        storeServices.reset();
        test::MeetingWindowTest::TearDown();
    }

    CompanionMeetingPreparation preparation;
    std::unique_ptr<SessionMeetingWindowServices> storeServices;
    std::unique_ptr<TranscriptWindowView> other;
};

}  // namespace

// "Prep" on an upcoming meeting makes its sheet; every edit in the editor is stored at once and comes back when
// the editor opens again; the start screen shows the sheet's readiness.
TEST_F(MeetingPrepWindowTest, EditsAreStoredAndReloaded)
{
    TranscriptionSession& s = storeSession();
    s.calendar().setCalendarConnected(true);
    s.calendar().setUpcomingMeetings({budgetReview()});
    TranscriptWindowView& w = storeWindow();
    QPushButton* prepButton = shownPage()->findChild<QPushButton*>("prepButton");
    ASSERT_TRUE(prepButton);
    EXPECT_EQ(prepButton->text(), "Prep");
    prepButton->click();
    ASSERT_EQ(w.contentMode(), Mode::prepEditor);
    const QString key = UpcomingMeetings::prepKey(budgetReview());
    ASSERT_TRUE(MeetingPrepStore::find(key));
    EXPECT_EQ(w.editingPrepEventKey(), key);

    MeetingPrepEditorView* e = editor();
    ASSERT_TRUE(e);
    e->setNotes("Bring the numbers");
    EXPECT_EQ(MeetingPrepStore::find(key)->notes, "Bring the numbers");
    e->addLine(&MeetingPrep::outcomes);
    e->setLineText(&MeetingPrep::outcomes, e->prep().outcomes.first().id, "Agree the budget");
    // A change of the session around the editor keeps the same editor and what it holds.
    s.run().setTitle("Something else");
    EXPECT_EQ(editor(), e);
    e->doneButton()->click();
    EXPECT_EQ(w.contentMode(), Mode::startScreen);
    const QList<QWidget*> rows = shown<QWidget>("upcomingRow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->findChild<QLabel*>("prepReadiness")->text(), "Prep ready");
    EXPECT_EQ(rows[0]->findChild<QPushButton*>("prepButton")->text(), "Edit prep");

    rows[0]->findChild<QPushButton*>("prepButton")->click();
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->prep().notes, "Bring the numbers");
    ASSERT_EQ(editor()->prep().outcomes.size(), 1);
    EXPECT_EQ(editor()->prep().outcomes.first().text, "Agree the budget");
    EXPECT_TRUE(editor()->findChild<QLabel*>("prepJoinLink")->text().contains("Join meeting"));
}

// The strip shows the sheet of the upcoming event that carries the meeting's title, or the session's active sheet;
// a tick is stored; "Edit" opens the editor for the sheet shown.
TEST_F(MeetingPrepWindowTest, StripShowsTheMeetingsSheetAndStoresATick)
{
    TranscriptionSession& s = storeSession();
    MeetingPrep sheet = MeetingPrepStore::prepForEvent(budgetReview(), MeetingPrepTemplateID::clientCheckIn);
    s.calendar().setUpcomingMeetings({budgetReview()});
    TranscriptWindowView& w = storeWindow();
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    s.transcript().setSegments({test::segment("Me", "hello", 0)});
    ASSERT_EQ(w.contentMode(), Mode::meeting);
    MeetingTranscriptPane& pane = w.pages().meetingPane();
    EXPECT_FALSE(pane.showsPrepStrip());  // the meeting's title names no event yet

    s.run().setTitle("  Budget review ");
    ASSERT_TRUE(pane.showsPrepStrip());
    MeetingPrepLiveStrip& strip = pane.prepStrip();
    ASSERT_EQ(strip.outcomeBoxes().size(), 2);
    EXPECT_EQ(strip.questionTexts().size(), 4);
    strip.outcomeBoxes()[0]->click();
    EXPECT_TRUE(MeetingPrepStore::find(sheet.id)->outcomes[0].isDone);
    EXPECT_TRUE(strip.prep().outcomes[0].isDone);

    // The session's active sheet comes first, and the strip follows its saves.
    MeetingPrep other = MeetingPrep::create("other|Standup", "Standup", "other", MeetingPrepTemplateID::kickoff,
                                            QDateTime::currentDateTimeUtc());
    MeetingPrepStore::save(other);
    s.meetingPrep().activate(other.id);
    EXPECT_EQ(strip.prep().id, other.id);
    strip.outcomeBoxes()[1]->click();
    ASSERT_TRUE(s.meetingPrep().activeMeetingPrep());
    EXPECT_TRUE(s.meetingPrep().activeMeetingPrep()->outcomes[1].isDone);
    EXPECT_TRUE(MeetingPrepStore::find(other.id)->outcomes[1].isDone);

    strip.editButton()->click();
    EXPECT_EQ(w.contentMode(), Mode::prepEditor);
    EXPECT_EQ(w.editingPrepEventKey(), other.id);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->prep(), *s.meetingPrep().activeMeetingPrep());
}

// A sheet deleted in one window is not made again: another window's open editor closes, a late edit from it is
// dropped, and the strip disappears instead of creating a blank sheet.
TEST_F(MeetingPrepWindowTest, DeletedSheetStaysDeleted)
{
    TranscriptionSession& s = storeSession();
    s.calendar().setUpcomingMeetings({budgetReview()});
    TranscriptWindowView& w = storeWindow();
    other = std::make_unique<TranscriptWindowView>(s, *storeServices, true);
    w.editPrep(budgetReview());
    other->editPrep(budgetReview());
    const QString key = UpcomingMeetings::prepKey(budgetReview());
    MeetingPrepEditorView* otherEditor = other->pages().prepEditor();
    ASSERT_TRUE(otherEditor);
    MeetingPrep lateEdit = otherEditor->prep();
    lateEdit.notes = "typed in the other window";

    editor()->deleteButton()->click();
    EXPECT_FALSE(MeetingPrepStore::find(key));
    EXPECT_FALSE(other->editingPrep());
    EXPECT_NE(other->contentMode(), Mode::prepEditor);
    // Edits that were still on their way from the closed editor.
    other->editedPrepChanged(lateEdit);
    s.meetingPrep().saveMeetingPrep(lateEdit);
    EXPECT_FALSE(MeetingPrepStore::find(key));

    s.run().setTitle("Budget review");
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    s.transcript().setSegments({test::segment("Me", "hello", 0)});
    ASSERT_EQ(w.contentMode(), Mode::meeting);
    EXPECT_FALSE(w.pages().meetingPane().showsPrepStrip());
    EXPECT_FALSE(MeetingPrepStore::find(key));
    EXPECT_TRUE(MeetingPrepStore::loadAll().isEmpty());
}
