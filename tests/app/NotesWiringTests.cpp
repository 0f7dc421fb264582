// What start-up makes of quick notes: the note session handed to the meeting session, the tray's count and its
// change signal, hotkey dictation reading the note's take, and the session's companion sending through the
// queue's one-at-a-time sync.
#include "ApplicationWiringFixture.h"
#include "QuietDesktopWindows.h"
#include "app/NotesWiring.h"
#include "app/SessionDictationAdapter.h"
#include "app/tray/MenuBarServices.h"
#include "notes/NoteCaptureSession.h"
#include "notes/PendingNotesStore.h"

#include <QSignalSpy>

using namespace vesk;
using test::ApplicationWiringTest;

namespace {

class NotesWiringTest : public ApplicationWiringTest {
protected:
    void SetUp() override
    {
        ApplicationWiringTest::SetUp();
        notes = std::make_unique<NotesWiring>(*session, rig->service, audio, desktop);
    }
    void TearDown() override
    {
        notes.reset();
        ApplicationWiringTest::TearDown();
    }

    test::QuietDesktopWindows desktop;
    std::unique_ptr<NotesWiring> notes;
};

TEST_F(NotesWiringTest, TheSessionTheTrayAndTheMainWindowShareTheOneNoteSession)
{
    EXPECT_EQ(session->noteCapture(), &notes->noteSession());
    MenuBarServices tray;
    notes->bindMenuBar(tray);
    ASSERT_TRUE(tray.pendingNotesCount && tray.presentNote && tray.notesChanges);
    EXPECT_EQ(tray.pendingNotesCount(), 0);

    Note waiting;
    waiting.id = QStringLiteral("A");
    waiting.content = QStringLiteral("Call the bank");
    waiting.createdAt = QDateTime::currentDateTimeUtc();
    PendingNotesStore::save({waiting});
    QSignalSpy trayChanged(tray.notesChanges, &MenuBarChangeSource::changed);
    notes->syncLink().refreshPendingNotesCount();
    EXPECT_EQ(tray.pendingNotesCount(), 1);
    EXPECT_EQ(trayChanged.count(), 1);
    EXPECT_EQ(notes->queue().pendingNotesCount(), 1);
    ASSERT_EQ(notes->queue().unsyncedNotes().size(), 1);
    EXPECT_EQ(notes->queue().unsyncedNotes().first().content, QStringLiteral("Call the bank"));

    // Signed out: the tray's tile opens nothing, and hotkey dictation sees no note take.
    tray.presentNote();
    EXPECT_FALSE(notes->noteSession().isPresented());
    EXPECT_FALSE(SessionDictationAdapter(*session).isNoteDictating());
}

TEST_F(NotesWiringTest, TheCompanionsSyncGoesThroughTheQueuesGuard)
{
    QCoro::Task<> first = notes->queue().syncPendingNotes();
    EXPECT_TRUE(notes->queue().isSyncing());
    QCoro::Task<> second = notes->syncLink().syncPendingNotes();
    test::runTask(std::move(second));
    EXPECT_TRUE(notes->queue().isSyncing()) << "the companion's call returned at once beside the running sync";
    test::runTask(std::move(first));
    EXPECT_FALSE(notes->queue().isSyncing());
}

}  // namespace
