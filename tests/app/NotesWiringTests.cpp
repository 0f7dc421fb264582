// What start-up makes of quick notes: one note session behind the tray's count and its change signal and the main
// window's queue, hotkey dictation reading the note's take, and the account's sign-in and background start sending
// through the queue's one-at-a-time sync.
#include "ApplicationWiringFixture.h"
#include "QuietDesktopWindows.h"
#include "app/wiring/NotesWiring.h"
#include "app/ports/SessionDictationAdapter.h"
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

TEST_F(NotesWiringTest, TheTrayAndTheMainWindowShareTheOneNoteSession)
{
    // The tray reads the queue the main window shows.
    NoteQueue& queue = notes->queue();
    EXPECT_EQ(queue.pendingNotesCount(), 0);

    Note waiting;
    waiting.id = QStringLiteral("A");
    waiting.content = QStringLiteral("Call the bank");
    waiting.createdAt = QDateTime::currentDateTimeUtc();
    PendingNotesStore::save({waiting});
    QSignalSpy countChanged(&notes->noteSession(), &NoteCaptureSession::pendingNotesCountChanged);
    QSignalSpy syncing(&queue, &NoteQueue::isSyncingChanged);
    // The background start reads the count afresh and starts the upload without waiting for it.
    session->account().announceBackgroundServicesStarted();
    EXPECT_GE(syncing.count(), 1) << "the background start did not start the upload";
    EXPECT_EQ(countChanged.count(), 1);
    EXPECT_EQ(notes->noteSession().pendingNotesCount(), 1);
    EXPECT_EQ(queue.pendingNotesCount(), 1);
    ASSERT_EQ(notes->queue().unsyncedNotes().size(), 1);
    EXPECT_EQ(notes->queue().unsyncedNotes().first().content, QStringLiteral("Call the bank"));

    // Signed out: the tray's tile opens nothing, and hotkey dictation sees no note take.
    queue.present();
    EXPECT_FALSE(notes->noteSession().isPresented());
    EXPECT_FALSE(SessionDictationAdapter(*session, notes->noteSession()).isNoteDictating());
    ASSERT_TRUE(test::waitUntil([&] { return !notes->queue().isSyncing(); }));
}

// A sign-in sends the notes queued while signed out, through the queue's guard: beside a running sync it starts
// none of its own.
TEST_F(NotesWiringTest, ASignInsUploadGoesThroughTheQueuesGuard)
{
    QSignalSpy syncing(&notes->queue(), &NoteQueue::isSyncingChanged);
    emit session->account().signedIn();
    EXPECT_GE(syncing.count(), 1) << "the sign-in did not start the upload";
    ASSERT_TRUE(test::waitUntil([&] { return !notes->queue().isSyncing(); }));

    QCoro::Task<> first = notes->queue().syncPendingNotes();
    EXPECT_TRUE(notes->queue().isSyncing());
    syncing.clear();
    emit session->account().signedIn();
    EXPECT_TRUE(syncing.isEmpty()) << "a second sync ran beside the first";
    EXPECT_TRUE(notes->queue().isSyncing());
    test::runTask(std::move(first));
    EXPECT_FALSE(notes->queue().isSyncing());
}

}  // namespace
