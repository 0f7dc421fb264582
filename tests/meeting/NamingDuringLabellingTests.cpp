// Names given while Stop's labelling runs, and what a restore shows from the files a kill leaves at each step of it:
// the session's own drain and labelling, its speakers told apart by a diarization that answers with the turns as
// spoken, over saved audio of two windows.
#include "LiveMeetingRig.h"
#include "MeetingAudioFixtures.h"
#include "ScriptedDiarization.h"
#include "SpokenTurns.h"
#include "SessionFixture.h"
#include "ScriptedRecognizer.h"
#include "SessionServiceFixture.h"
#include "TranscriptionSessionTestAccess.h"
#include "core/ReferenceDate.h"
#include "meeting/base/MeetingID.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/live/MeetingDrain.h"
#include "meeting/transcript/ArchiveAudio.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"
#include "speech/speakers/SpeakerDiarizationService.h"

#include <QScopeGuard>

#include <atomic>
#include <cmath>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

constexpr double secondsPerWord = 0.4;

using Turn = test::SpokenTurn;

// The people of the talk. 0 and 1 speak in both windows of the labelling; 2 answers 1 in the first window only,
// and the live labels put 1 and 2 on one id; 3 is never named.
constexpr int people = 4;
const std::array<qint64, people> liveIDs{1, 2, 2, 3};
const QList<double> pitches{180.0, 1100.0, 4200.0, 2400.0};
const std::array<int, people> wordsOf{20, 10, 3, 8};

QList<Turn> talk()
{
    QList<Turn> turns;
    const auto speak = [&turns](int person, double at, int round) {
        QStringList words;
        for (int w = 0; w < wordsOf[person]; ++w)
            words.append(QStringLiteral("p%1t%2w%3").arg(person).arg(round).arg(w));
        turns.append({person, at, at + secondsPerWord * wordsOf[person], words.join(QLatin1Char(' '))});
        return at + secondsPerWord * wordsOf[person] + 1.0;
    };
    // Rounds 40 s apart: twelve in the first window (480 s), two in the second.
    for (int round = 0; round < 14; ++round) {
        double at = 2.0 + 40.0 * round;
        for (int person : {0, 1, 2, 3})
            if (person != 2 || round < 12)
                at = speak(person, at, round);
    }
    return turns;
}

QVector<float> audioOf(const QList<Turn>& turns)
{
    return test::toneAudio(turns, pitches, 2.0);
}

using test::ScriptedDiarization;
using test::ScriptedDiarizerFactory;

// Recognisers a Stop handed over with nothing left to flush: the drain goes straight to the labelling.
struct IdleRecognizers final : StoppedRecognizers {
    QCoro::Task<> flush() override { co_return; }
    DrainCounters counters() const override { return {}; }
    SavedAudioPositions positions() const override { return {}; }
    void cancel() override {}
    QCoro::Task<> drainResultChain() override { co_return; }
};

// Recognisers a Stop handed over after the live path dropped a piece: the drain runs a full pass over the files.
struct DroppingRecognizers final : StoppedRecognizers {
    QCoro::Task<> flush() override { co_return; }
    DrainCounters counters() const override
    {
        DrainCounters dropped;
        dropped.themDropped = 1;
        return dropped;
    }
    SavedAudioPositions positions() const override { return {}; }
    void cancel() override {}
    QCoro::Task<> drainResultChain() override { co_return; }
};

// The files a kill would leave at one moment, and the names given by then.
struct KillPoint {
    std::string moment;
    std::optional<TranscriptCheckpoint> checkpoint;
    QList<PersistedTranscriptSegment> written;
    QMap<int, QString> named;
};

// The person whose words a line holds mostly; none for a line of no one.
std::optional<int> personOf(const QString& text)
{
    const qsizetype words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    for (int k = 0; k < people; ++k)
        if (text.count(QStringLiteral("p%1t").arg(k)) * 2 > words)
            return k;
    return std::nullopt;
}

// What a restore of the files shows wrongly: a person under several ids or labels, a name given by then not on
// all of its person's lines or on another person's, a number shown for two people.
QString faultsOf(const KillPoint& point)
{
    if (!point.checkpoint)
        return QStringLiteral("no checkpoint");
    std::array<QSet<qint64>, people> ids;
    std::array<QSet<QString>, people> labels;
    for (const PersistedTranscriptSegment& line : SavedSpeakerLabels::restoredLines(*point.checkpoint, point.written))
        if (const std::optional<int> person = personOf(line.text)) {
            ids[size_t(*person)].insert(line.themSpeakerIndex.value_or(-1));
            labels[size_t(*person)].insert(line.speakerLabel);
        }
    QStringList faults;
    for (int k = 0; k < people; ++k) {
        if (ids[size_t(k)].size() != 1 || labels[size_t(k)].size() != 1) {
            const QStringList shown(labels[size_t(k)].cbegin(), labels[size_t(k)].cend());
            faults.append(QStringLiteral("person %1 shows %2 under %3 ids")
                              .arg(k)
                              .arg(shown.join(QLatin1Char('/')))
                              .arg(ids[size_t(k)].size()));
            continue;
        }
        const QString shown = *labels[size_t(k)].cbegin();
        if (point.named.contains(k) && shown != point.named.value(k))
            faults.append(QStringLiteral("person %1 shows %2, not %3").arg(k).arg(shown, point.named.value(k)));
        for (int other = 0; other < k; ++other)
            if (labels[size_t(other)].contains(shown) && (point.named.contains(k) || point.named.contains(other)
                                                         || ids[size_t(other)] != ids[size_t(k)]))
                faults.append(QStringLiteral("persons %1 and %2 both show %3").arg(other).arg(k).arg(shown));
    }
    return faults.join(QStringLiteral("; "));
}

// The talk's meeting stopped and on disk with its live lines, the session processing it with the scripted
// diarization, and the files a kill would leave read at every checkpoint's commit.
class NamingDuringLabellingTest : public test::SessionTest {
protected:
    void SetUp() override
    {
        test::SessionTest::SetUp();
        script->turns = talk();
        script->holdWindow = 1;
        diarization = std::make_unique<SpeakerDiarizationService>(
            test::diarizationEnvironment(std::make_shared<ScriptedDiarizerFactory>(script), home.path()));
    }
    // Whatever happened, no window stays held and the session goes before the diarization it was given.
    void TearDown() override
    {
        TranscriptPersistence::setCheckpointCommitHook({});
        script->holdWindow = -1;
        script->holding = false;
        test::SessionTest::TearDown();
    }

    // Stop's finishing of that meeting with `recognizers`, begun and left to run.
    std::shared_ptr<test::PendingTask> startDrain(std::shared_ptr<StoppedRecognizers> recognizers)
    {
        TranscriptionSession& s = *session;
        MeetingFinisher::DrainInputs inputs;
        inputs.generation = s.run().generation();
        inputs.meetingID = s.run().id();
        inputs.persistence = files;
        inputs.statusAfter = SessionStatus::paused();
        return test::startTask(s.finisher().drainAfterStop(inputs, std::move(recognizers)));
    }

    // The meeting as Stop leaves it before its finishing: false when its files could not be made.
    bool stopMeeting()
    {
        TranscriptionSession& s = create();
        s.wire({.diarization = diarization.get()});
        files = TranscriptPersistence::create(MeetingID::create());
        if (!files)
            return false;
        test::writeBytes(files->themPCMPath(), test::toPCM(audioOf(script->turns)));
        s.run().adopt(files->meetingID(), files);
        s.run().setRecordedAt(start);
        QList<TranscriptSegment> live;
        for (const Turn& turn : std::as_const(script->turns)) {
            TranscriptSegment line;
            line.text = turn.text;
            line.date = start.addMSecs(qint64(std::llround((turn.start + 0.3) * 1000)));
            line.themSpeakerIndex = liveIDs[size_t(turn.person)];
            live.append(line);
        }
        s.transcript().setSegments(live);
        s.transcript().registerAndRelabelSpeakers();
        if (!s.liveCapture().storeTranscriptInOrder())
            return false;
        TranscriptionSessionTestAccess::setStatus(s, SessionStatus::processing());
        // Each checkpoint's commit is the moment between the segment file's emptying and the checkpoint's rename.
        TranscriptPersistence::setCheckpointCommitHook([this](const QString&) {
            killNow("a checkpoint being written, " + std::to_string(points.size()));
            return true;
        });
        return true;
    }

    void killNow(const std::string& moment)
    {
        points.append({moment, files->loadCheckpoint(), files->loadSegments(), named});
    }

    // Names `person` as the naming row does, on a line of theirs as the screen shows it now: one the labelling
    // `reached`, or one still under the live id. False when there is no such line.
    bool giveName(int person, bool reached, const QString& name)
    {
        std::optional<qint64> speaker;
        for (const TranscriptSegment& line : session->transcript().segments())
            if (!speaker && personOf(line.text) == person && line.themSpeakerIndex
                && (*line.themSpeakerIndex != liveIDs[size_t(person)]) == reached)
                speaker = line.themSpeakerIndex;
        if (!speaker)
            return false;
        session->beginEditingSpeaker(*speaker);
        session->namingEdit().setEditingThemSpeakerName(name);
        session->commitSpeakerRename();
        named.insert(person, name);
        return true;
    }

    // The faults of every moment a kill was read at, and of the screen with the checkpoint at the end.
    void expectEachNameOnItsPersonOnly()
    {
        ASSERT_GT(points.size(), 3);
        for (const KillPoint& point : std::as_const(points))
            EXPECT_EQ(faultsOf(point).toStdString(), "") << "killed " << point.moment;
        const KillPoint shown{"on screen", files->loadCheckpoint(),
                              PersistedTranscriptSegment::fromSegments(session->transcript().segments()), named};
        EXPECT_EQ(faultsOf(shown).toStdString(), "");
    }

    const std::shared_ptr<ScriptedDiarization> script = std::make_shared<ScriptedDiarization>();
    std::unique_ptr<SpeakerDiarizationService> diarization;
    const QDateTime start = ReferenceDate::fromSecondsSinceReference(790000000);
    std::optional<TranscriptPersistence> files;
    QList<KillPoint> points;
    QMap<int, QString> named;
};

// Stop's labelling has reached the first window: person 0 is named on a line it reached, person 1 on one it has not
// reached, person 2 (who shared person 1's live id) on one it reached, then person 0 again on one not reached. A
// kill between any two writes from then on, while the second window is diarized, after the labelling's end and
// after the meeting settled, leaves files whose restore shows each name (the last given) on its person's lines only,
// and each person under one id and one label.
TEST_F(NamingDuringLabellingTest, AKillAtAnyStepRestoresEachNameOnItsPersonOnly)
{
    ASSERT_TRUE(stopMeeting());
    TranscriptionSession& s = *session;
    const std::shared_ptr<test::PendingTask> drain = startDrain(std::make_shared<IdleRecognizers>());
    ASSERT_TRUE(test::waitUntil([&] { return script->holding.load(); }, 60s)) << "the second window was never diarized";

    // Person 0 is named again on a line not reached: the last name given is the one that stays.
    ASSERT_TRUE(giveName(0, true, QStringLiteral("Ana")));
    ASSERT_TRUE(giveName(1, false, QStringLiteral("Bo")));
    ASSERT_TRUE(giveName(2, true, QStringLiteral("Cy")));
    ASSERT_TRUE(giveName(0, false, QStringLiteral("Anna")));
    killNow("after the names, the second window being diarized");
    script->holding = false;
    ASSERT_TRUE(test::waitUntil([&] { return drain->done; }, 60s)) << "the labelling did not end";
    ASSERT_EQ(s.status(), SessionStatus::paused());
    killNow("after the meeting settled");
    // On screen the labelling's end keeps the names on their people too.
    expectEachNameOnItsPersonOnly();
}

// The same while a pass's lines are labelled: the files hold the text that stood until the pass's is chosen. Person
// 0's voice is named, then the voice of person 2, the smaller one of the live id person 1 shares, then person 1's,
// and the labelling ends; the pass's text is chosen, or the one that stood is kept.
class NamingDuringAPasssLabellingTest : public NamingDuringLabellingTest,
                                        public ::testing::WithParamInterface<bool> {};

// A kill at any write from the names on restores each name on the lines of its person only, on the text that stood
// while the pass runs and on the one chosen at its end.
TEST_P(NamingDuringAPasssLabellingTest, AKillAtAnyStepRestoresEachNameOnItsPersonOnly)
{
    const bool passChosen = GetParam();
    ASSERT_TRUE(stopMeeting());
    TranscriptionSession& s = *session;
    const KeptSpeakerNames before = s.finisher().keepSpeakerNames();
    s.clearSavedAudioTextForPass();
    s.transcript().setSegments(passLinesOf(script->turns, start));
    const qint64 generation = s.run().generation();
    const std::shared_ptr<test::PendingTask> labelling = test::startTask(s.finisher().relabelSpeakersFromSavedAudio(
        generation, s.run().id(), files, CancellationToken(), before));
    ASSERT_TRUE(test::waitUntil([&] { return script->holding.load(); }, 60s)) << "the second window was never diarized";

    ASSERT_TRUE(giveName(0, true, QStringLiteral("Ana")));
    ASSERT_TRUE(giveName(2, true, QStringLiteral("Cy")));
    ASSERT_TRUE(giveName(1, true, QStringLiteral("Bo")));
    killNow("after the names, the second window being diarized");
    script->holding = false;
    ASSERT_TRUE(test::waitUntil([&] { return labelling->done; }, 60s)) << "the labelling did not end";
    killNow("after the labelling's end");
    ASSERT_TRUE(s.transcript().standingText());
    // As a Retry chooses: against the text that stood, with the names given meanwhile.
    s.finisher().finalizeTranscript(true, s.transcript().standingText()->segments, !passChosen, true);
    ASSERT_FALSE(s.transcript().standingText()) << "no transcript was chosen";
    killNow("after the transcript was chosen");
    expectEachNameOnItsPersonOnly();
}

INSTANTIATE_TEST_SUITE_P(Endings, NamingDuringAPasssLabellingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ThePasssTextChosen" : "TheTextThatStoodKept";
                         });

// Stop's own drain runs a pass over a Chinese meeting's files on the small English model, whose text never takes the
// place of the meeting model's: the text that stood is put back. Names given while the pass's lines are labelled
// (person 2's voice, the smaller one of the id person 1 shares live, takes its lines of the standing text) stay on
// their people in the files at every write, on the screen and in the history; person 3, never named, keeps the
// label it had.
TEST_F(NamingDuringLabellingTest, StopsPassWhoseTextIsNotChosenKeepsTheNamesGivenMeanwhile)
{
    test::installSpeechModel(QLatin1String(ModelPaths::dictationVariant));
    const auto recognition = std::make_shared<test::RecognizerScript>();
    // The pass hears each 20 s window as the pass lines of the talk have it.
    for (const TranscriptSegment& line : test::passLinesOf(script->turns, start))
        recognition->answers.append(test::ScriptedAnswer::text(line.text));
    recognition->standing = test::ScriptedAnswer::text(QString());
    SpeechEngines::install({std::make_shared<test::ScriptedRecognizerFactory>(recognition), nullptr,
                            [] { return std::optional<qint64>(); }});
    const auto uninstall = qScopeGuard([] { SpeechEngines::install({}); });
    ASSERT_TRUE(stopMeeting());
    TranscriptionSession& s = *session;
    s.run().setLanguage({TranscriptionSpeechLanguage::chinese, EnglishSpellingPreference::american});
    s.run().noteModel(MeetingModel::multilingual);
    std::array<QString, people> labelBefore;
    for (const TranscriptSegment& line : s.transcript().segments())
        if (const std::optional<int> person = personOf(line.text))
            labelBefore[size_t(*person)] = line.speakerLabel;

    const std::shared_ptr<test::PendingTask> drain = startDrain(std::make_shared<DroppingRecognizers>());
    ASSERT_TRUE(test::waitUntil([&] { return script->holding.load(); }, 60s)) << "the second window was never diarized";
    ASSERT_TRUE(s.transcript().standingText()) << "no pass runs";

    ASSERT_TRUE(giveName(0, true, QStringLiteral("Ana")));
    ASSERT_TRUE(giveName(2, true, QStringLiteral("Cy")));
    ASSERT_TRUE(giveName(1, true, QStringLiteral("Bo")));
    killNow("after the names, the second window being diarized");
    script->holding = false;
    ASSERT_TRUE(test::waitUntil([&] { return drain->done; }, 60s)) << "the drain did not end";
    ASSERT_EQ(s.status(), SessionStatus::paused());
    killNow("after the meeting settled");

    // The small model's English would have marked the meeting as recognised as English.
    ASSERT_FALSE(s.run().recognisedAsEnglish()) << "the pass's text was chosen";
    expectEachNameOnItsPersonOnly();
    const KillPoint history{"in the history", files->loadCheckpoint(),
                            MeetingHistoryStore::readSegments(files->meetingID()), named};
    EXPECT_EQ(faultsOf(history).toStdString(), "");
    for (const TranscriptSegment& line : s.transcript().segments()) {
        if (personOf(line.text) == 3) {
            EXPECT_EQ(line.speakerLabel, labelBefore[3]) << "the unnamed person's number changed";
        }
    }
}

}  // namespace
