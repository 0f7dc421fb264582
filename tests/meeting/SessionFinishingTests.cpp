#include "SessionFixture.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/live/MeetingDrain.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/base/ProgressText.h"
#include "meeting/speakers/SpeakerNameCarry.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "QtPrinters.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "TranscriptionSessionTestAccess.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QFile>

using namespace vesk;

namespace {

QList<TranscriptSegment> spoken(QStringList texts)
{
    QList<TranscriptSegment> segments;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-120);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        TranscriptSegment s;
        s.speakerLabel = QStringLiteral("Me");
        s.text = texts[i];
        s.date = start.addSecs(20 * i);
        segments.append(s);
    }
    return segments;
}

using SessionFinishingTest = test::SessionTest;

TEST_F(SessionFinishingTest, CompletionSettlesItsOwnDrainOnly)
{
    TranscriptionSession& s = create();
    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::processing());
    s.transcript().setSegments(spoken({QStringLiteral("the budget is approved"), QStringLiteral("send it to finance")}));
    s.run().setProcessingStatusMessage(ProgressText::labelling);
    s.run().setInterimText(ProgressText::labelling);
    s.liveCapture().setTranscriptionBacklogSeconds(3);
    // Shared: the session releases a held activity when it goes, after this test body.
    auto released = std::make_shared<QStringList>();
    const quint64 first = s.finisher().beginFinishingActivity([released] { released->append(QStringLiteral("first")); });
    const quint64 second = s.finisher().beginFinishingActivity([released] { released->append(QStringLiteral("second")); });
    const qint64 generation = s.run().generation();

    // Work of another attempt changes nothing.
    s.finisher().completeProcessing(generation + 1, std::nullopt, std::nullopt, second);
    EXPECT_EQ(s.status(), SessionStatus::processing());
    s.finisher().completeProcessing(generation, MeetingID::create(), std::nullopt, second);
    EXPECT_EQ(s.status(), SessionStatus::processing());

    // The first drain completes late: the session settles, but the second stop's activity stays.
    s.finisher().completeProcessing(generation, std::nullopt, std::nullopt, first);
    EXPECT_EQ(s.status(), SessionStatus::paused());
    EXPECT_EQ(s.run().interimText(), QString());
    EXPECT_EQ(s.liveCapture().transcriptionBacklogSeconds(), 0);
    EXPECT_EQ(s.run().processingStatusMessage(), std::nullopt);
    EXPECT_EQ(*released, QStringList{QStringLiteral("first")});

    // The history holds the meeting under the identifier the session took.
    ASSERT_TRUE(s.run().id().has_value());
    ASSERT_EQ(s.finisher().meetingHistory().size(), 1);
    EXPECT_EQ(s.finisher().meetingHistory().first().id, *s.run().id());
    EXPECT_EQ(s.finisher().meetingHistory().first().previewText, QStringLiteral("the budget is approved send it to finance"));

    // A later state is never overwritten.
    s.run().setProcessingStatusMessage(FinalTranscriptChoice::denserLiveSentence);
    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::recording());
    s.finisher().completeProcessing(generation, s.run().id(), std::nullopt, second);
    EXPECT_EQ(s.status(), SessionStatus::recording());
    EXPECT_EQ(s.run().processingStatusMessage(), FinalTranscriptChoice::denserLiveSentence);
    session.reset();
    EXPECT_EQ(*released, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// The text that stood before a pass over the saved audio comes back after the pass's labelling gave none of its
// speakers a voice of the pass (the labelling let them go): every line keeps its speaker's name, contact and number,
// on screen, in the registry and in the name map a checkpoint takes, and a checkpoint written between the labelling
// and the choice restores them.
TEST_F(SessionFinishingTest, TheTextPutBackAfterALabellingKeepsItsSpeakersNamesAndNumbers)
{
    TranscriptionSession& s = create();
    ThemSpeakerRegistry& registry = s.themSpeakerRegistry();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const auto remote = [&](qint64 id, const QString& text, qint64 second) {
        TranscriptSegment line;
        line.text = text;
        line.date = start.addSecs(second);
        line.themSpeakerIndex = id;
        return line;
    };
    const auto labels = [&] {
        QStringList shown;
        for (const TranscriptSegment& line : s.transcript().segments())
            shown.append(line.speakerLabel);
        return shown;
    };
    s.transcript().setSegments({remote(2, QStringLiteral("we ship on monday"), 0),
                                remote(3, QStringLiteral("the budget holds"), 10),
                                remote(4, QStringLiteral("finance signs it off"), 20),
                                remote(2, QStringLiteral("and the migration waits"), 30)});
    s.transcript().registerAndRelabelSpeakers();
    registry.giveName(3, QStringLiteral("Ana"), QStringLiteral("c1"));
    s.transcript().registerAndRelabelSpeakers();
    const QStringList before = labels();
    ASSERT_EQ(before.value(1), QStringLiteral("Ana"));
    ASSERT_NE(before.value(0), before.value(2));

    // The pass's text, labelled: one voice of its own, late in the audio, which takes none of the speakers of before.
    const QList<TranscriptSegment> standing = s.clearSavedAudioTextForPass();
    SpeakerNameCarry carry(KeptSpeakerNames::keep(standing, registry));
    const QList<TranscriptSegment> pass{remote(5, QStringLiteral("something else entirely was said"), 300)};
    carry.reset(pass, registry);
    registry.registerThemSpeakerIDs(pass);
    s.transcript().setSegments(carry.apply(pass, registry).lines);
    ASSERT_FALSE(registry.customNames().contains(3)) << "the labelling kept Ana: nothing here is put back";
    // A checkpoint written now, before the pass's text is chosen, holds the standing text: a kill keeps its labels.
    {
        const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
        ASSERT_TRUE(files);
        s.run().adopt(files->meetingID(), files);
        s.run().setRecordedAt(start);
        ASSERT_TRUE(s.liveCapture().storeCheckpoint(start, {}));
        const std::optional<TranscriptCheckpoint> written = files->loadCheckpoint();
        ASSERT_TRUE(written);
        QStringList restored;
        for (const PersistedTranscriptSegment& line : SavedSpeakerLabels::restoredLines(*written, files->loadSegments()))
            restored.append(line.speakerLabel);
        EXPECT_EQ(restored, before) << "restored after a kill before the choice";
        files->deleteTranscriptFiles();
    }

    ASSERT_TRUE(s.restoreTextClearedForPass());
    s.transcript().registerAndRelabelSpeakers();
    EXPECT_EQ(labels(), before);
    EXPECT_EQ(registry.naming(3), (ThemSpeakerNaming{QStringLiteral("Ana"), QStringLiteral("c1")}));
    EXPECT_EQ(TranscriptCheckpoint::speakerNameMap(registry.customNames()),
              (QMap<QString, QString>{{QStringLiteral("3"), QStringLiteral("Ana")}}));
    const QMap<QString, QString> linked{{QStringLiteral("3"), QStringLiteral("c1")}};
    EXPECT_EQ(TranscriptCheckpoint::speakerLinkMap(registry.linkedClientIDs()), std::optional(linked));
}

TEST_F(SessionFinishingTest, FinalChoiceOnTheSession)
{
    TranscriptionSession& s = create();
    const auto live = spoken({QStringLiteral("one two three four five"), QStringLiteral("six seven eight nine ten")});

    // The re-pass produced nothing: the live transcript comes back with its sentence.
    s.transcript().setSegments({});
    s.finisher().finalizeTranscript(true, live, false, false);
    EXPECT_EQ(s.transcript().segments().size(), 2);
    EXPECT_EQ(s.run().processingStatusMessage(), FinalTranscriptChoice::keptLiveSentence);

    // A thinner re-pass loses to the denser live transcript unless labels were relabelled.
    s.transcript().setSegments(spoken({QStringLiteral("one two three")}));
    s.finisher().finalizeTranscript(true, live, false, false);
    EXPECT_EQ(s.run().processingStatusMessage(), FinalTranscriptChoice::denserLiveSentence);
    EXPECT_EQ(FinalTranscriptChoice::wordCount(s.transcript().segments()), 10);

    s.run().setProcessingStatusMessage(std::nullopt);
    s.transcript().setSegments(spoken({QStringLiteral("one two three")}));
    s.finisher().finalizeTranscript(true, live, false, true);
    EXPECT_EQ(FinalTranscriptChoice::wordCount(s.transcript().segments()), 3);
    EXPECT_EQ(s.run().processingStatusMessage(), std::nullopt);
}

// The live text put back after a labelling whose pass's text did not stand: speakers the labelling forgot (no
// voice took them, no line of the pass held them) show again the name and number their lines showed.
TEST_F(SessionFinishingTest, LiveTextPutBackKeepsItsSpeakersNamesAndNumbers)
{
    TranscriptionSession& s = create();
    ThemSpeakerRegistry& them = s.themSpeakerRegistry();
    QList<TranscriptSegment> live = spoken({QStringLiteral("one two three four five"), QStringLiteral("six seven eight nine ten"),
                                            QStringLiteral("eleven twelve thirteen fourteen fifteen")});
    for (qsizetype i = 0; i < live.size(); ++i)
        live[i].themSpeakerIndex = i + 1;
    them.registerThemSpeakerIDs(live);
    them.setCustomName(1, QStringLiteral("Ana"));
    for (TranscriptSegment& line : live)
        line.speakerLabel = them.label(*line.themSpeakerIndex, 0);
    QStringList shown;
    for (const TranscriptSegment& line : std::as_const(live))
        shown.append(line.speakerLabel);
    ASSERT_EQ(shown, (QStringList{QStringLiteral("Ana"), QStringLiteral("Speaker 1"), QStringLiteral("Speaker 2")}));

    // The labelling's end: a voice took speaker 3, whose number stays; speakers 1 and 2 are forgotten.
    const int third = *them.shownNumber(3);
    them.forgetSpeaker(1);
    them.forgetSpeaker(2);
    them.renumberKeeping({{3, third}});
    QList<TranscriptSegment> pass = spoken({QStringLiteral("one two")});
    pass[0].themSpeakerIndex = 3;
    pass[0].speakerLabel = them.label(3, 0);
    s.transcript().setSegments(pass);
    s.finisher().finalizeTranscript(true, live, false, false);
    ASSERT_EQ(FinalTranscriptChoice::wordCount(s.transcript().segments()), 15);

    s.transcript().registerAndRelabelSpeakers();
    QStringList restored;
    for (const TranscriptSegment& line : s.transcript().segments())
        restored.append(line.speakerLabel);
    EXPECT_EQ(restored, shown);
    EXPECT_EQ(them.customNames().value(1), QStringLiteral("Ana"));
}

}  // namespace

namespace {

// Recognisers a stop handed over: the test says what their final flush does and what they counted.
struct ScriptedRecognizers final : StoppedRecognizers {
    std::function<QCoro::Task<>()> flushWork;
    DrainCounters drainCounters;
    QCoro::Task<> flush() override { return flushWork(); }
    DrainCounters counters() const override { return drainCounters; }
    SavedAudioPositions positions() const override { return {}; }
    void cancel() override {}
    QCoro::Task<> drainResultChain() override { co_return; }
};

// Stop before any text: the drain decides on a full pass, which cannot load a model here; the meeting still
// leaves processing, with the reason on its status line.
TEST_F(SessionFinishingTest, DrainWithoutAModelStillCompletes)
{
    TranscriptionSession& s = create();
    auto persistence = TranscriptPersistence::create(MeetingID::create());
    ASSERT_TRUE(persistence.has_value());
    QFile mic(persistence->micPCMPath());
    ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
    mic.write(QByteArray(32000 * 2, '\x40'));
    mic.close();

    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::processing());
    auto released = std::make_shared<int>(0);
    const quint64 token = s.finisher().beginFinishingActivity([released] { ++*released; });
    int flushed = 0;
    const auto processors = std::make_shared<ScriptedRecognizers>();
    processors->flushWork = [&flushed]() -> QCoro::Task<> {
        ++flushed;
        co_return;
    };
    MeetingFinisher::DrainInputs inputs;
    inputs.generation = s.run().generation();
    inputs.persistence = persistence;
    inputs.statusAfter = SessionStatus::paused();
    inputs.activityToken = token;

    test::runTask(s.finisher().drainAfterStop(inputs, processors));
    EXPECT_EQ(flushed, 1);
    EXPECT_EQ(s.status(), SessionStatus::paused());
    EXPECT_EQ(s.run().processingStatusMessage(), QStringLiteral("Speech model unavailable for transcription."));
    EXPECT_EQ(s.run().interimText(), QString());
    EXPECT_EQ(*released, 1);
    EXPECT_TRUE(QFile::exists(persistence->micPCMPath()));  // nothing accepted, nothing deleted
}


// What the processors still hold at Stop is recognised during the drain, while the meeting already processes: those
// last words are the meeting's and are committed, for either stream; a result after the drain is not.
TEST_F(SessionFinishingTest, TheFinalFlushAtStopCommitsTheLastWords)
{
    SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, false);
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "system audio" : "microphone");
        TranscriptionSession& s = create();
        auto persistence = TranscriptPersistence::create(MeetingID::create());
        ASSERT_TRUE(persistence.has_value());
        TranscriptionSessionTestAccess::setStatus(s, SessionStatus::processing());
        const qint64 generation = s.run().generation();
        const std::optional<QString> meetingID = s.run().id();
        const QVector<float> samples(16000, 0.1f);
        const QDateTime spokenAt = QDateTime::currentDateTime();

        const auto processors = std::make_shared<ScriptedRecognizers>();
        processors->flushWork = [&]() -> QCoro::Task<> {
            const QString text = QStringLiteral("see you all next week");
            if (remote)
                co_await s.liveCapture().handleThemResult(text, samples, spokenAt, generation, meetingID);
            else
                co_await s.liveCapture().handleMeResult(text, samples, spokenAt, generation, meetingID);
        };
        (remote ? processors->drainCounters.themTranscribed : processors->drainCounters.meTranscribed) = samples.size();
        MeetingFinisher::DrainInputs inputs;
        inputs.generation = generation;
        inputs.meetingID = meetingID;
        inputs.persistence = persistence;
        inputs.statusAfter = SessionStatus::paused();

        test::runTask(s.finisher().drainAfterStop(inputs, processors));
        EXPECT_EQ(s.status(), SessionStatus::paused());
        ASSERT_EQ(s.transcript().segments().size(), 1);
        EXPECT_EQ(s.transcript().segments().constFirst().text, "see you all next week");
        EXPECT_EQ(s.transcript().segments().constFirst().themSpeakerIndex.has_value(), remote);

        const QString late = QStringLiteral("said after the drain");
        test::runTask(s.liveCapture().handleMeResult(late, samples, spokenAt, generation, meetingID));
        test::settle();
        EXPECT_EQ(s.transcript().segments().size(), 1);
    }
}

}  // namespace
