// Dictation into a note on the fake clock: the take appended when it stops, the watchdog's messages, and saving
// or closing while a take is still being recognised, which must keep the spoken words.
#include "NoteSessionFixture.h"

#include "notes/NoteDraftStore.h"
#include "notes/PendingNotesStore.h"
#include "speech/SpeechEngines.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

using namespace vesk;
using namespace std::chrono_literals;
using test::ScriptedAnswer;

namespace {

class NoteDictationTest : public test::NoteSessionTest {
protected:
    void SetUp() override
    {
        NoteSessionTest::SetUp();
        installSpeech();
    }
    // Opens a fresh note; its dictation starts once the lists are loaded.
    void openListening()
    {
        session->present();
        ASSERT_TRUE(test::waitUntil([&] { return session->isDictating() && !session->isLoadingModel(); }));
    }
};

TEST_F(NoteDictationTest, AFreshNoteListensAndItsTakeIsAppendedWhenItStops)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("uh call the bank"));
    // The load is held open until the test has seen it: a fast machine would finish it before the first look.
    QPromise<void> load;
    load.start();
    script->creationGate = load.future();
    session->present();
    ASSERT_TRUE(test::waitUntil([&] { return session->isDictating(); }));
    EXPECT_TRUE(session->isLoadingModel()) << "the first take of the process records while the model loads";
    load.finish();
    ASSERT_TRUE(test::waitUntil([&] { return !session->isLoadingModel(); }));
    speak(16000);
    EXPECT_TRUE(test::waitUntil([&] { return session->isReceivingAudio(); })) << "the level hops from the capture thread";
    test::runTask(session->stopDictation());
    EXPECT_EQ(session->content(), QStringLiteral("call the bank"));
    EXPECT_FALSE(session->isTranscribingChunk());
    EXPECT_TRUE(session->usedSpokenInput());

    // Into a note with text, a blank line and the new words.
    script->standing = ScriptedAnswer::text(QStringLiteral("and the budget"));
    test::runTask(session->startDictation());
    EXPECT_FALSE(session->isLoadingModel()) << "the model is loaded for the rest of the process";
    speak(16000);
    test::runTask(session->stopDictation());
    EXPECT_EQ(session->content(), QStringLiteral("call the bank\n\nAnd the budget"));
}

TEST_F(NoteDictationTest, TheRecognisersControlCharactersNeverReachTheNote)
{
    // What the recogniser's byte tokens decode to: a font has no glyph for them, the note would show boxes.
    script->standing = ScriptedAnswer::text(QStringLiteral("\u0001call\u0007 the ba") + QChar(0) + QStringLiteral("nk\u007f"));
    openListening();
    speak(16000);
    test::runTask(session->stopDictation());
    EXPECT_EQ(session->content(), QStringLiteral("call the bank"));
}

TEST_F(NoteDictationTest, ShortSilentOrUnreadableTakesAddNothing)
{
    openListening();
    speak(3200);
    test::runTask(session->stopDictation());
    EXPECT_EQ(session->content(), QString());
    EXPECT_EQ(session->saveError(), std::nullopt) << "a take under a quarter second shows nothing";

    script->standing = ScriptedAnswer::text(QStringLiteral("[BLANK_AUDIO]"));
    test::runTask(session->startDictation());
    speak(16000);
    test::runTask(session->stopDictation());
    EXPECT_EQ(session->content(), QString());
    EXPECT_EQ(session->saveError(),
              QStringLiteral("Couldn't make out any speech. Try speaking louder or closer to the microphone."));

    script->standing = ScriptedAnswer::failure(QStringLiteral("engine broke"));
    test::runTask(session->startDictation());
    speak(16000);
    test::runTask(session->stopDictation());
    ASSERT_TRUE(session->saveError().has_value());
    EXPECT_TRUE(session->saveError()->startsWith(QStringLiteral("Transcription failed: ")));
}

TEST_F(NoteDictationTest, TheWatchdogReportsAStalledMicrophoneAfterThreeSecondsOfSilence)
{
    openListening();
    advance(2000ms);
    EXPECT_EQ(session->saveError(), std::nullopt) << "the first pass is within the limit";
    advance(2000ms);
    // The pass asks the capture thread whether the microphone still runs before it words the message.
    const QString stalled = QStringLiteral("Mic input stalled \u2014 click Stop recording, then Resume.");
    EXPECT_TRUE(test::waitUntil([&] { return session->saveError() == stalled; }));
    EXPECT_FALSE(session->isReceivingAudio());

    speak(3200);
    EXPECT_TRUE(test::waitUntil([&] { return session->isReceivingAudio(); })) << "the level hops from the capture thread";
    EXPECT_EQ(session->saveError(), stalled) << "sound leaves the message in place";

    // The stream stops and cannot be started again: the capture gives up on it.
    audio.setStartError(-1);
    audio.stopStreamsFromOutside();
    ASSERT_TRUE(test::waitUntil([&] { return !test::runTask(session->microphone().isRunning()); }));
    advance(2000ms);
    advance(2000ms);
    EXPECT_TRUE(test::waitUntil([&] { return session->saveError() == QStringLiteral("Microphone stopped \u2014 click Resume recording."); }));
}

// A microphone in a quiet room delivers quiet buffers: that is waiting for a voice, not a stall.
TEST_F(NoteDictationTest, AQuietMicrophoneThatDeliversIsNotReportedAsStalled)
{
    openListening();
    const QByteArray quiet(3200, '\0');
    for (int pass = 0; pass < 6; ++pass) {
        // The clock moves first, so that only this buffer's own notice, stamped at this time, meets the wait
        // (the take's start counts as a buffer at the time it began).
        advance(1000ms);
        ASSERT_TRUE(audio.deliver(quiet));
        // The buffer's notice hops from the capture thread: it must land before the clock moves on.
        ASSERT_TRUE(test::waitUntil([&] { return session->lastBufferAt() == Clock::shared().now(); }))
            << "pass " << pass;
    }
    test::settle();
    EXPECT_EQ(session->saveError(), std::nullopt) << "six seconds of quiet buffers were taken for a stall";
    EXPECT_FALSE(session->isMicStalled());
    EXPECT_FALSE(session->isReceivingAudio()) << "quiet buffers are not a voice";

    // Once the buffers stop, the limit counts from the last one: not yet two seconds after it, past it four
    // seconds after.
    advance(2000ms);
    test::settle();
    EXPECT_FALSE(session->isMicStalled()) << "stalled within the limit after the last buffer";
    advance(2000ms);
    EXPECT_TRUE(test::waitUntil([&] { return session->isMicStalled(); }));
    EXPECT_TRUE(test::waitUntil([&] {
        return session->saveError() == QStringLiteral("Mic input stalled \u2014 click Stop recording, then Resume.");
    }));
}

TEST_F(NoteDictationTest, AModelThatIsNotReadyOpensTheSetUpAndDoesNotListen)
{
    meeting.modelReady = false;
    test::runTask(session->startDictation());
    EXPECT_FALSE(session->isDictating());
    meeting.modelReady = true;
    meeting.microphoneGranted = false;
    test::runTask(session->startDictation());
    EXPECT_FALSE(session->isDictating());
    EXPECT_EQ(session->saveError(), QStringLiteral("Microphone access denied."));
}

// Stop, then Save while the take is still being recognised: the earlier stop holds the take, the save's own
// stop returns at once, and the saved note still carries the spoken words.
TEST_F(NoteDictationTest, SaveWhileAnEarlierTakeStillTranscribesKeepsItsWords)
{
    openListening();
    session->setContent(QStringLiteral("Agenda"));
    script->standing = ScriptedAnswer::text(QStringLiteral("and the budget"), 5000ms);
    speak(16000);
    QCoro::Task<> stop = session->stopDictation();
    ASSERT_TRUE(test::waitUntil([&] { return script->calls.size() == 1; }));
    EXPECT_TRUE(session->isTranscribingChunk());
    QCoro::Task<> save = session->save();
    test::settle();
    EXPECT_TRUE(posts().isEmpty()) << "nothing is sent before the take lands";
    advance(5000ms);
    test::runTask(std::move(stop));
    test::runTask(std::move(save));
    EXPECT_EQ(postedContents(), QStringList{QStringLiteral("Agenda\n\nAnd the budget")});
    const QJsonObject body = QJsonDocument::fromJson(posts().first().body).object();
    EXPECT_EQ(body.value(QStringLiteral("source")).toString(), QStringLiteral("spoken"));
    EXPECT_FALSE(session->isPresented());
    advance(2000ms);
    EXPECT_EQ(NoteDraftStore::load(), std::nullopt) << "no autosave brings the sent note back";
}

// Closing the window while dictating: the take lands first, then the draft is written with it.
TEST_F(NoteDictationTest, ClosingThePanelWhileDictatingKeepsTheTakeInTheDraft)
{
    openListening();
    session->setContent(QStringLiteral("Old text"));
    script->standing = ScriptedAnswer::text(QStringLiteral("and the new words"));
    speak(16000);
    test::runTask(session->closePanel());
    EXPECT_FALSE(session->isPresented());
    ASSERT_TRUE(NoteDraftStore::load().has_value());
    EXPECT_EQ(NoteDraftStore::load()->content, QStringLiteral("Old text\n\nAnd the new words"));
    EXPECT_TRUE(NoteDraftStore::load()->usedSpokenInput);
}

TEST_F(NoteDictationTest, DiscardWhileDictatingWritesNoDraft)
{
    openListening();
    session->setContent(QStringLiteral("Scratch"));
    script->standing = ScriptedAnswer::text(QStringLiteral("more words"));
    speak(16000);
    test::runTask(session->discard());
    advance(2000ms);
    EXPECT_EQ(NoteDraftStore::load(), std::nullopt);
    EXPECT_FALSE(session->isPresented());
    EXPECT_TRUE(PendingNotesStore::load().isEmpty());
}

}  // namespace
