// The note session against the local fake web service: opening, the draft and its timers, saving online and
// offline, the queue and its sync, and the guards that keep a note from being sent twice.
#include "NoteSessionFixture.h"

#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "notes/NoteDraftStore.h"
#include "notes/PendingNotesStore.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace vesk;
using namespace std::chrono_literals;
using test::NoteSessionTest;
using test::ScriptedResponse;

namespace {

Note queued(const QString& id, const QString& content, int minute)
{
    Note note;
    note.id = id;
    note.content = content;
    note.createdAt = QDateTime(QDate(2026, 3, 5), QTime(10, minute), Qt::UTC);
    note.syncStatus = Note::SyncStatus::failed;
    return note;
}

TEST_F(NoteSessionTest, OpeningIsRefusedSilentlyWhileSignedOutOrBusy)
{
    const struct {
        const char* name;
        bool signedIn, meetingBusy, dictationBusy;
    } refusals[] = {
        {"signed out", false, false, false},
        {"meeting busy", true, true, false},
        {"dictation busy", true, false, true},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        meeting.signedIn = refusal.signedIn;
        meeting.meetingBusy = refusal.meetingBusy;
        meeting.dictationBusy = refusal.dictationBusy;
        session->present();
        EXPECT_FALSE(session->isPresented());
        EXPECT_EQ(panel.shows, 0);
        EXPECT_EQ(session->saveError(), std::nullopt);
    }
}

TEST_F(NoteSessionTest, SavingOnlineSendsTheTrimmedNoteAndClosesThePanel)
{
    meeting.workspace = VeskWorkspace{QStringLiteral("ws-1"), {}, {}, QStringLiteral("work")};
    meeting.clientList = {VeskClientOption{QStringLiteral("client-1"), QStringLiteral("Acme"), {}}};
    openWith(QStringLiteral("  Call the bank \n"));
    session->setSelectedClientPickerID(QStringLiteral("client-1"));
    test::runTask(session->save());

    ASSERT_EQ(posts().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(posts().first().body).object();
    EXPECT_EQ(body.value(QStringLiteral("content")).toString(), QStringLiteral("Call the bank"));
    EXPECT_EQ(body.value(QStringLiteral("client_id")).toString(), QStringLiteral("client-1"));
    EXPECT_EQ(body.value(QStringLiteral("account_id")).toString(), QStringLiteral("ws-1"));
    EXPECT_EQ(body.value(QStringLiteral("source")).toString(), QStringLiteral("typed"));
    EXPECT_TRUE(PendingNotesStore::load().isEmpty());
    EXPECT_EQ(session->pendingNotesCount(), 0);
    EXPECT_FALSE(session->isPresented());
    EXPECT_FALSE(session->isSaving());
    EXPECT_EQ(panel.hides, 1);
    EXPECT_EQ(NoteDraftStore::load(), std::nullopt);
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::lastClientID), QStringLiteral("client-1"));
}

TEST_F(NoteSessionTest, BlankTextOrNoTokenQueuesNothing)
{
    openWith(QStringLiteral(" \n "));
    test::runTask(session->save());
    EXPECT_EQ(session->saveError(), QStringLiteral("Note is empty."));

    session->setContent(QStringLiteral("Pick up keys"));
    token.reset();
    test::runTask(session->save());
    EXPECT_EQ(session->saveError(), QStringLiteral("Sign in to Vesk first."));
    EXPECT_TRUE(PendingNotesStore::load().isEmpty());
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_TRUE(session->isPresented());
}

// A second Save after a failure replaces the queued copy: the queue holds one note, and the sync sends it once.
TEST_F(NoteSessionTest, SavingOfflineKeepsOneFailedNoteAcrossRetries)
{
    serviceDown();
    openWith(QStringLiteral("Pick up keys"));
    test::runTask(session->save());
    ASSERT_EQ(PendingNotesStore::load().size(), 1);
    const QString id = PendingNotesStore::load().first().id;
    EXPECT_EQ(PendingNotesStore::load().first().syncStatus, Note::SyncStatus::failed);
    EXPECT_EQ(session->pendingNotesCount(), 1);
    EXPECT_TRUE(session->isWaitingToSend());
    EXPECT_TRUE(session->isPresented());
    EXPECT_EQ(session->content(), QStringLiteral("Pick up keys"));

    session->setContent(QStringLiteral("Pick up keys at six"));
    test::runTask(session->save());
    const QList<Note> queue = PendingNotesStore::load();
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue.first().id, id);
    EXPECT_EQ(queue.first().content, QStringLiteral("Pick up keys at six"));

    serviceUp();
    web.clearRequests();
    test::runTask(session->syncPendingNotes());
    EXPECT_EQ(postedContents(), QStringList{QStringLiteral("Pick up keys at six")});
    EXPECT_EQ(session->pendingNotesCount(), 0);
}

TEST_F(NoteSessionTest, SyncSendsTheQueueOldestFirstAndKeepsWhatFails)
{
    PendingNotesStore::save({queued(QStringLiteral("A"), QStringLiteral("first"), 0),
                             queued(QStringLiteral("B"), QStringLiteral("second"), 5),
                             queued(QStringLiteral("C"), QStringLiteral("third"), 2)});
    web.respondOnce("POST", notesPath, ScriptedResponse::json(500, R"({"error":"busy"})"));
    test::runTask(session->syncPendingNotes());
    EXPECT_EQ(postedContents(), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    const QList<Note> left = PendingNotesStore::load();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().id, QStringLiteral("A"));
    EXPECT_EQ(session->pendingNotesCount(), 1);
    EXPECT_EQ(session->saveError(), std::nullopt) << "the sync shows no message";
}

TEST_F(NoteSessionTest, TwoSyncsAtOnceSendEachNoteOnce)
{
    PendingNotesStore::save({queued(QStringLiteral("A"), QStringLiteral("first"), 0),
                             queued(QStringLiteral("B"), QStringLiteral("second"), 1)});
    serviceUp(200ms);
    QCoro::Task<> first = session->syncPendingNotes();
    QCoro::Task<> second = session->syncPendingNotes();
    test::runTask(std::move(second));
    test::runTask(std::move(first));
    EXPECT_EQ(postedContents(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_TRUE(PendingNotesStore::load().isEmpty());
}

// Save again while the sync is sending the queued copy of the same note: the save waits for that send, and
// when the service took the copy the save is done without a second request.
TEST_F(NoteSessionTest, ARetryRacingASyncSendsTheNoteOnce)
{
    serviceDown();
    openWith(QStringLiteral("Call the bank"));
    test::runTask(session->save());
    ASSERT_EQ(PendingNotesStore::load().size(), 1);

    serviceUp(300ms);
    web.clearRequests();
    QCoro::Task<> sync = session->syncPendingNotes();
    ASSERT_TRUE(test::waitUntil([&] { return posts().size() == 1; }));
    QCoro::Task<> retry = session->save();
    test::runTask(std::move(retry));
    test::runTask(std::move(sync));
    EXPECT_EQ(posts().size(), 1);
    EXPECT_TRUE(PendingNotesStore::load().isEmpty());
    EXPECT_FALSE(session->isPresented());
    EXPECT_FALSE(session->isSaving());
}

// The service stored the note but its answer does not read: sending it again would make a second copy.
TEST_F(NoteSessionTest, AnAcceptedNoteWhoseAnswerDoesNotReadLeavesTheQueue)
{
    web.respond("POST", notesPath, ScriptedResponse::json(201, "not json"));
    openWith(QStringLiteral("Call the bank"));
    test::runTask(session->save());
    EXPECT_TRUE(PendingNotesStore::load().isEmpty());
    EXPECT_FALSE(session->isPresented());
    test::runTask(session->syncPendingNotes());
    EXPECT_EQ(posts().size(), 1);
}

TEST_F(NoteSessionTest, TheDraftWaitsForAPauseInTypingAndTheLoopWritesEveryFifteenSeconds)
{
    session->present();
    test::settle();
    for (int second = 0; second < 10; ++second) {
        session->setContent(QStringLiteral("typing ") + QString::number(second));
        clock.advance(1000ms);
        test::settle();
        EXPECT_EQ(NoteDraftStore::load(), std::nullopt) << "after " << second + 1 << " s";
    }
    // The 15-second loop started at opening has not come round yet; the debounce fires 1.5 s after the last key.
    clock.advance(500ms);
    test::settle();
    ASSERT_TRUE(NoteDraftStore::load().has_value());
    EXPECT_EQ(NoteDraftStore::load()->content, QStringLiteral("typing 9"));

    NoteDraftStore::remove();
    clock.advance(4500ms);  // 15 s since opening
    test::settle();
    ASSERT_TRUE(NoteDraftStore::load().has_value()) << "the periodic write";
}

TEST_F(NoteSessionTest, ADraftSurvivesClosingThePanelAndANewSession)
{
    openWith(QStringLiteral("  Agenda for Monday "));
    session->setSelectedClientPickerID(QStringLiteral("client-9"));
    test::runTask(session->closePanel());
    EXPECT_FALSE(session->isPresented());
    ASSERT_TRUE(NoteDraftStore::load().has_value());
    EXPECT_EQ(NoteDraftStore::load()->content, QStringLiteral("  Agenda for Monday ")) << "untrimmed";

    session = makeSession();
    meeting.clientList = {VeskClientOption{QStringLiteral("client-9"), QStringLiteral("Nine"), {}}};
    session->present();
    EXPECT_EQ(session->content(), QStringLiteral("  Agenda for Monday "));
    EXPECT_EQ(session->selectedClientPickerID(), QStringLiteral("client-9"));
    EXPECT_EQ(session->restoredDraftMessage(), QStringLiteral("Restored unsaved draft."));
    session->setContent(QStringLiteral("  Agenda for Monday x"));
    EXPECT_EQ(session->restoredDraftMessage(), std::nullopt);
}

TEST_F(NoteSessionTest, ASecondOpeningRaisesThePanelAndKeepsTheText)
{
    openWith(QStringLiteral("Old text"));
    clock.advance(1500ms);
    test::settle();
    session->setContent(QStringLiteral("Old text and the new words"));
    session->present();
    EXPECT_EQ(session->content(), QStringLiteral("Old text and the new words"));
    EXPECT_EQ(panel.shows, 2);
}

TEST_F(NoteSessionTest, AnUnknownLastClientIsClearedWhenThePanelOpens)
{
    SettingsStore::setValue(SettingsKeys::lastClientID, QStringLiteral("gone"));
    meeting.clientList = {VeskClientOption{QStringLiteral("client-1"), QStringLiteral("Acme"), {}}};
    session->present();
    EXPECT_EQ(session->selectedClientPickerID(), QStringLiteral("gone"));
    test::settle();
    EXPECT_EQ(meeting.workspaceLoads, 1);
    EXPECT_EQ(meeting.clientLoads, 1);
    EXPECT_EQ(session->selectedClientPickerID(), QString());
}

TEST_F(NoteSessionTest, DiscardDeletesTheDraftAndLeavesAFailedCopyQueued)
{
    serviceDown();
    openWith(QStringLiteral("Pick up keys"));
    test::runTask(session->save());
    clock.advance(15000ms);
    test::settle();
    ASSERT_TRUE(NoteDraftStore::load().has_value());
    test::runTask(session->discard());
    EXPECT_EQ(NoteDraftStore::load(), std::nullopt);
    EXPECT_FALSE(session->isPresented());
    EXPECT_EQ(PendingNotesStore::unsyncedCount(), 1);
}

TEST_F(NoteSessionTest, RecentNotesAskForTheWorkspaceWithItsIdEncoded)
{
    web.respond("GET", notesPath, ScriptedResponse::json(200, R"({"items":[{"id":"r1","title":"T","content":"C",
        "account_id":"a b&c","created_at":"x","updated_at":"y","detail_path":"/n/r1"}]})"));
    meeting.workspace = VeskWorkspace{QStringLiteral("a b&c"), {}, {}, QStringLiteral("work")};
    test::runTask(session->loadRecentNotes());
    ASSERT_EQ(session->recentRemoteNotes().size(), 1);
    EXPECT_EQ(session->recentRemoteNotes().first().id, QStringLiteral("r1"));
    const test::RecordedRequest request = web.requests().last();
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("account_id"), QUrl::FullyDecoded), QStringLiteral("a b&c"));

    web.respond("GET", notesPath, ScriptedResponse::json(500, "{}"));
    test::runTask(session->loadRecentNotes());
    EXPECT_TRUE(session->recentNotesError().has_value());
    EXPECT_EQ(session->recentRemoteNotes().size(), 1) << "the list stays";
    token.reset();
    test::runTask(session->loadRecentNotes());
    EXPECT_TRUE(session->recentRemoteNotes().isEmpty());
}

}  // namespace
