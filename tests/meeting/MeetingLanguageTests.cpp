// The language a meeting is recognised in: fixed when it was recorded, kept with its files and history entry, and
// handed to every pass over its saved audio and to its review, on the model that language needs.
#include "EventLoop.h"
#include "FakeClock.h"
#include "MeetingAudioFixtures.h"
#include "QtPrinters.h"
#include "ScriptedRecognizer.h"
#include "SegmentTexts.h"
#include "SessionServiceFixture.h"
#include "TestHome.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/AppPaths.h"
#include "core/DiagnosticsLogger.h"
#include "core/JsonFile.h"
#include "meeting/transcript/AudioAwaitingLanguage.h"
#include "meeting/history/MeetingHistoryRecorder.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/live/MeetingLanguageLine.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/finishing/SavedStreamRecognition.h"
#include "meeting/transcript/TranscriptCoverage.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "speech/MeetingModelHealth.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"
#include "TranscriptionSessionTestAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>

using namespace vesk;
using namespace std::chrono_literals;
using L = TranscriptionSpeechLanguage;

namespace {

const QString smallVariant = QStringLiteral("small.en");
const QString largeVariant = QLatin1String(ModelPaths::meetingVariant);
const QString saidAgain = QStringLiteral("we agreed to send the budget report to finance on monday");

MeetingLanguage meetingIn(L language)
{
    return {language, EnglishSpellingPreference::american};
}

void setSettingsLanguage(const char* rawValue)
{
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QString::fromLatin1(rawValue));
}

QByteArray loudPCM(double seconds)
{
    QVector<float> samples(qsizetype(seconds * 16000));
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = (i / 8) % 2 ? 0.4f : -0.4f;
    return test::toPCM(samples);
}

TranscriptSegment line(const QString& text, const QDateTime& date)
{
    TranscriptSegment segment;
    segment.speakerLabel = QStringLiteral("Me");
    segment.text = text;
    segment.date = date;
    return segment;
}

// What a recogniser call was given and on which model.
struct Heard {
    QString variant;
    QString language;
    bool detect = false;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& heard)
{
    return out << heard.variant.toStdString() << '/' << heard.language.toStdString() << (heard.detect ? "/detect" : "");
}

QList<Heard> heardSince(const test::RecognizerScript& script, qsizetype from)
{
    QList<Heard> heard;
    for (qsizetype i = from; i < script.calls.size(); ++i)
        heard.append({script.calls[i].modelVariant, script.calls[i].options.language,
                      script.calls[i].options.detectLanguage});
    return heard;
}

// The meeting's text as one string: lines of one speaker may have been joined.
QString spoken(TranscriptionSession& session)
{
    return test::textsOf(session.transcript().segments()).join(QLatin1Char(' ')).toLower();
}

}  // namespace

// ---- What the files keep ----

// The meeting's language travels with it through its checkpoint, the history's import of that checkpoint, the
// entry a save writes and the history file; files written before they kept it read as English.
TEST(KeptMeetingLanguage, TravelsWithTheMeetingAndOlderFilesReadAsEnglish)
{
    test::TestHome home;
    const KeptMeetingLanguage chinese = KeptMeetingLanguage::of(meetingIn(L::chinese), false);
    const KeptMeetingLanguage fellBack{QStringLiteral("ja"), QStringLiteral("british"), true, false};
    for (const KeptMeetingLanguage& kept : {chinese, fellBack}) {
        TranscriptCheckpoint checkpoint;
        checkpoint.meetingID = MeetingID::create();
        checkpoint.startedAt = QDateTime::currentDateTimeUtc().addSecs(-600);
        checkpoint.updatedAt = checkpoint.startedAt.addSecs(300);
        checkpoint.segments = {PersistedTranscriptSegment::from(line(QStringLiteral("上线计划"), checkpoint.startedAt))};
        checkpoint.meetingLanguage = kept;
        const std::optional<TranscriptCheckpoint> read = TranscriptCheckpoint::fromJson(checkpoint.toJson());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->meetingLanguage, kept);
        MeetingHistoryEntry entry;
        entry.id = checkpoint.meetingID;
        entry.startedAt = checkpoint.startedAt;
        entry.updatedAt = checkpoint.updatedAt;
        entry.meetingLanguage = kept;
        EXPECT_EQ(MeetingHistoryEntry::fromJson(entry.toJson())->meetingLanguage, kept);

        // The history's import of the checkpoint takes it, and a later save that knows none keeps it.
        const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(checkpoint.meetingID);
        ASSERT_TRUE(files && files->writeCheckpoint(checkpoint));
        MeetingHistoryStore::importCheckpoints();
        ASSERT_TRUE(MeetingHistoryStore::entry(checkpoint.meetingID));
        EXPECT_EQ(MeetingHistoryStore::entry(checkpoint.meetingID)->meetingLanguage, kept);
        MeetingHistorySnapshot snapshot;
        snapshot.meetingID = checkpoint.meetingID;
        snapshot.segments = {line(QStringLiteral("上线计划"), checkpoint.startedAt)};
        ASSERT_TRUE(MeetingHistoryRecorder::save(snapshot, false, std::nullopt, QDateTime::currentDateTimeUtc()));
        EXPECT_EQ(MeetingHistoryStore::entry(checkpoint.meetingID)->meetingLanguage, kept);
    }
    EXPECT_EQ(fellBack.language(), MeetingLanguage(L::japanese, EnglishSpellingPreference::british));

    // Written before the language was kept, or in a form this program does not know: English.
    TranscriptCheckpoint older;
    older.meetingID = MeetingID::create();
    older.startedAt = QDateTime::currentDateTimeUtc();
    older.updatedAt = older.startedAt;
    QJsonObject json = older.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("speechLanguage")));
    EXPECT_EQ(TranscriptCheckpoint::fromJson(json)->meetingLanguage.language(), MeetingLanguage());
    json.insert(QStringLiteral("speechLanguage"), QStringLiteral("klingon"));
    json.insert(QStringLiteral("englishSpelling"), 3);
    EXPECT_EQ(TranscriptCheckpoint::fromJson(json)->meetingLanguage.language(), MeetingLanguage());
}

// Which model's text stands is kept beside the mark; files saved before it was kept say so for a meeting in
// another language exactly when it is not marked recognised as English. An older file that kept only the language
// its recogniser reported reads as that language where Settings offer it.
TEST(KeptMeetingLanguage, KeepsWhichModelsTextStandsAndOlderFilesReadAsTheirRecognisedLanguage)
{
    for (const std::optional<bool> meetingModel : {std::optional<bool>(true), std::optional<bool>(false)}) {
        const KeptMeetingLanguage kept = KeptMeetingLanguage::of(meetingIn(L::chinese), false, meetingModel);
        QJsonObject json;
        kept.writeTo(json);
        EXPECT_EQ(KeptMeetingLanguage::readFrom(json), kept);
        EXPECT_EQ(kept.hasMeetingModelText(kept.language()), *meetingModel);
    }
    const struct {
        const char* name;
        KeptMeetingLanguage kept;
        bool meetingModelText;
    } older[] = {
        {"Chinese", KeptMeetingLanguage::of(meetingIn(L::chinese), false), true},
        {"Chinese, recognised as English", KeptMeetingLanguage::of(meetingIn(L::chinese), true), false},
        {"English", KeptMeetingLanguage::of(meetingIn(L::english), false), false},
    };
    for (const auto& row : older) {
        SCOPED_TRACE(row.name);
        QJsonObject json;
        row.kept.writeTo(json);
        json.insert(QStringLiteral("meetingModelText"), QStringLiteral("yes"));  // of another type: left out
        const KeptMeetingLanguage read = KeptMeetingLanguage::readFrom(json);
        EXPECT_FALSE(read.meetingModelText);
        EXPECT_EQ(read.hasMeetingModelText(read.language()), row.meetingModelText);
    }

    const KeptMeetingLanguage none;
    EXPECT_EQ(none.language(QStringLiteral("zh")), meetingIn(L::chinese));
    EXPECT_EQ(none.language(QStringLiteral("pl")), meetingIn(L::polish));
    for (const QString& unknown : {QStringLiteral("yue"), QStringLiteral("auto"), QString()})
        EXPECT_EQ(none.language(unknown), MeetingLanguage()) << unknown.toStdString();
    EXPECT_EQ(none.language(), MeetingLanguage());
    // A kept Speech language stands over what the recogniser reported.
    EXPECT_EQ(KeptMeetingLanguage::of(meetingIn(L::autoDetect), false).language(QStringLiteral("zh")),
              meetingIn(L::autoDetect));
    MeetingRun run;
    run.restoreLanguage(none, QStringLiteral("zh"));
    EXPECT_EQ(run.language(), meetingIn(L::chinese));
    EXPECT_TRUE(run.hasMeetingModelText());
    EXPECT_EQ(run.keptLanguage().speechLanguage, QStringLiteral("zh"));
}

// The language is read from Settings when the meeting's first capture starts, kept by a resume and dropped with
// the meeting; Settings changed afterwards reach the next meeting only.
TEST(MeetingRunLanguage, FixedAtTheStartAndDroppedWithTheMeeting)
{
    MeetingRun run;
    run.setLanguage(meetingIn(L::german));
    run.noteModel(MeetingModel::smallEnglish);
    EXPECT_TRUE(run.recognisedAsEnglish());
    EXPECT_EQ(run.keptLanguage(),
              (KeptMeetingLanguage{QStringLiteral("de"), QStringLiteral("american"), true, false}));
    run.forget();
    EXPECT_EQ(run.language(), MeetingLanguage());
    EXPECT_FALSE(run.recognisedAsEnglish());
    EXPECT_FALSE(run.languageNotice());
}

// Whether a meeting's audio waits for a recognition in its language is apart from whether its text stands as English:
// set by any recognition of a meeting in another language on the small model, or one without any model, cleared only
// by a chosen pass over all of its audio on its own model, kept in its files (older files read as not set) and
// dropped with the meeting. The line then says until when the audio is kept and what to do.
TEST(MeetingRunLanguage, ItsAudioAwaitsItsLanguageOnceAnyRecognitionRanOnTheSmallModel)
{
    test::TestHome home;
    const QString id = MeetingID::create();
    const QDateTime recordedAt = QDateTime::currentDateTime().addSecs(-600);
    // No load failure of an earlier test in this program names the line's case.
    MeetingModelHealth::shared().reset();
    MeetingRun run;
    int lineChanges = 0;
    QObject::connect(&run, &MeetingRun::languageNoticeChanged, [&] { ++lineChanges; });
    run.adopt(id, TranscriptPersistence::create(id));
    run.setRecordedAt(recordedAt);

    run.setLanguage(meetingIn(L::english));
    run.noteRecognitionOn(MeetingModel::smallEnglish);
    run.noteRecognitionWithoutModel();
    EXPECT_FALSE(run.audioAwaitsLanguage()) << "an English meeting";

    run.setLanguage(meetingIn(L::chinese));
    run.noteRecognitionOn(MeetingModel::multilingual);
    EXPECT_FALSE(run.audioAwaitsLanguage());
    run.noteRecognitionOn(MeetingModel::smallEnglish);
    EXPECT_TRUE(run.audioAwaitsLanguage());
    // Its text may stand as the meeting model's: the line says only what to do with the audio.
    // Nothing is known of the meeting model: what to do once it is there, and until when.
    const QString kept =
        QStringLiteral("Once the meeting model is in place, press “Retry transcription”. The audio of this meeting is "
                       "kept until %1.")
            .arg(QLocale().toString(recordedAt.addSecs(30 * 24 * 3600).toLocalTime().date(), QLocale::LongFormat));
    EXPECT_EQ(run.languageNotice(), kept);
    run.noteModel(MeetingModel::smallEnglish);
    EXPECT_EQ(run.languageNotice(),
              QStringLiteral("This meeting is in Chinese, but the meeting model was missing or could not load when it "
                             "was recognised, so it was recognised as English. ")
                  + kept);
    run.noteSavedAudioRecognisedOn(MeetingModel::smallEnglish);
    EXPECT_TRUE(run.audioAwaitsLanguage());
    run.noteSavedAudioRecognisedOn(MeetingModel::multilingual);
    EXPECT_FALSE(run.audioAwaitsLanguage());
    run.noteRecognitionWithoutModel();
    EXPECT_TRUE(run.audioAwaitsLanguage()) << "no model at all";
    EXPECT_EQ(lineChanges, 4);
    run.forget();
    EXPECT_FALSE(run.audioAwaitsLanguage());
    EXPECT_FALSE(run.languageNotice());

    // Kept in the checkpoint and the history entry; missing, or of another type, it reads as not set.
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = id;
    checkpoint.startedAt = recordedAt;
    checkpoint.updatedAt = recordedAt;
    QJsonObject json = checkpoint.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("audioAwaitsLanguage")));
    EXPECT_FALSE(json.contains(QStringLiteral("finished")));
    checkpoint.audioAwaitsLanguage = true;
    checkpoint.finished = true;
    EXPECT_EQ(TranscriptCheckpoint::fromJson(checkpoint.toJson()), checkpoint);
    json.insert(QStringLiteral("audioAwaitsLanguage"), QStringLiteral("yes"));
    json.insert(QStringLiteral("finished"), 1);
    ASSERT_TRUE(TranscriptCheckpoint::fromJson(json));
    EXPECT_FALSE(TranscriptCheckpoint::fromJson(json)->audioAwaitsLanguage);
    EXPECT_FALSE(TranscriptCheckpoint::fromJson(json)->finished);
    MeetingHistoryEntry entry;
    entry.id = id;
    entry.startedAt = recordedAt;
    entry.updatedAt = recordedAt;
    EXPECT_FALSE(entry.toJson().contains(QStringLiteral("audioAwaitsLanguage")));
    entry.audioAwaitsLanguage = true;
    EXPECT_TRUE(MeetingHistoryEntry::fromJson(entry.toJson())->audioAwaitsLanguage);
}

// ---- The passes over a meeting's saved audio ----

class MeetingLanguagePassTest : public test::SessionServiceTest {
protected:
    void SetUp() override
    {
        test::SessionServiceTest::SetUp();
        test::installSpeechModel(smallVariant);
        test::installSpeechModel(largeVariant);
        SpeechEngines::install({std::make_shared<test::ScriptedRecognizerFactory>(script), nullptr,
                                [] { return std::optional<qint64>(); }});
        script->standing = test::ScriptedAnswer::text(saidAgain);
        recorder.writesReviews = true;
    }

    void TearDown() override
    {
        if (session)
            test::runTask(session->liveCapture().captureIdle());
        test::SessionServiceTest::TearDown();
        SpeechEngines::install({});
        setSettingsLanguage("en");
    }

    // An interrupted meeting in `language` with three seconds of microphone audio nothing was recognised from.
    // With `earlierStretchWithoutAudio`, a first stretch's line stands before the files began, its audio deleted.
    // With `audioAwaitsLanguage`, its checkpoint says so; `seconds` of microphone audio.
    TranscriptPersistence interruptedMeeting(const KeptMeetingLanguage& language, bool earlierStretchWithoutAudio = false,
                                             bool audioAwaitsLanguage = false, double seconds = 3)
    {
        const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
        if (!files)
            throw std::runtime_error("no Recordings folder");
        QFile mic(files->micPCMPath());
        if (!mic.open(QIODevice::WriteOnly) || mic.write(loudPCM(seconds)) < 0)
            throw std::runtime_error("the microphone file could not be written");
        mic.close();
        TranscriptCheckpoint checkpoint;
        checkpoint.meetingID = files->meetingID();
        checkpoint.startedAt = QDateTime::currentDateTimeUtc().addSecs(-120);
        checkpoint.durationSeconds = 60;
        checkpoint.title = QStringLiteral("Planning");
        checkpoint.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-30);
        checkpoint.meTranscribedSamples = 0;
        checkpoint.themTranscribedSamples = 0;
        checkpoint.segments = {PersistedTranscriptSegment::from(line(liveLine, checkpoint.startedAt.addSecs(1)))};
        checkpoint.meetingLanguage = language;
        checkpoint.recognisedLanguage = keptRecognisedLanguage;
        checkpoint.audioAwaitsLanguage = audioAwaitsLanguage;
        if (earlierStretchWithoutAudio) {
            checkpoint.segments.prepend(PersistedTranscriptSegment::from(
                line(QStringLiteral("said before the pause"), checkpoint.startedAt.addSecs(-60))));
            checkpoint.savedAudioStartedAt = checkpoint.startedAt;
        }
        if (!files->writeCheckpoint(checkpoint))
            throw std::runtime_error("the checkpoint could not be written");
        return *files;
    }

    // An interrupted meeting in `language` whose two streams each end in three seconds nothing was recognised
    // from, behind a live transcript too long to be replaced: recovery catches up the two ends.
    TranscriptPersistence meetingToCatchUp(const KeptMeetingLanguage& language)
    {
        const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
        if (!files)
            throw std::runtime_error("no Recordings folder");
        test::writeBytes(files->micPCMPath(), loudPCM(6));
        test::writeBytes(files->themPCMPath(), loudPCM(6));
        TranscriptCheckpoint checkpoint;
        checkpoint.meetingID = files->meetingID();
        checkpoint.startedAt = QDateTime::currentDateTimeUtc().addSecs(-120);
        checkpoint.durationSeconds = 60;
        checkpoint.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-30);
        checkpoint.meTranscribedSamples = 3 * 16000;
        checkpoint.themTranscribedSamples = 3 * 16000;
        // Turn by turn, so that no two of them are joined into one line.
        for (int i = 0; i < int(TranscriptCoverage::replaceBelowSegments); ++i) {
            TranscriptSegment said = line(QStringLiteral("live line %1").arg(i), checkpoint.startedAt.addMSecs(i * 100));
            if (i % 2)
                said.speakerLabel = QStringLiteral("Them");
            checkpoint.segments.append(PersistedTranscriptSegment::from(said));
        }
        checkpoint.meetingLanguage = language;
        if (!files->writeCheckpoint(checkpoint))
            throw std::runtime_error("the checkpoint could not be written");
        return *files;
    }

    // "Transcribe again" of a meeting in `language` opened from the history, with its review after it, then
    // recovery's pass over another one interrupted; Settings say French as they were recorded and German by the
    // time they are transcribed. Answers what each recogniser call heard.
    struct Passes {
        QList<Heard> again;
        QString reviewLanguage;
        bool audioKept = false;
        QList<Heard> recovery;
        TranscriptPersistence recovered;
    };
    std::optional<Passes> transcribeAgainThenRecover(const KeptMeetingLanguage& language)
    {
        setSettingsLanguage("fr");
        const TranscriptPersistence saved = interruptedMeeting(language);
        MeetingHistoryStore::importCheckpoints();
        const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(saved.meetingID());
        if (!entry) {
            ADD_FAILURE() << "the meeting is not in the history";
            return std::nullopt;
        }
        setSettingsLanguage("de");
        TranscriptionSession& s = session ? *session : createSignedIn();
        s.wire({.companions = recordingCompanions()});
        const qsizetype beforeOpening = recorder.reviewedLanguages.size();
        s.openHistoryMeeting(*entry);
        if (!s.finisher().hasSavedAudio()) {
            ADD_FAILURE() << "the meeting's audio is not offered";
            return std::nullopt;
        }
        // The opening's own review is asked for once the meeting is on screen: it is not the one after the pass.
        test::waitUntil([&] { return recorder.reviewedLanguages.size() > beforeOpening; }, 60s);
        qsizetype before = script->calls.size();
        const qsizetype reviews = recorder.reviewedLanguages.size();
        test::runTask(s.finisher().retranscribeSavedAudio());
        test::waitUntil([&] { return recorder.reviewedLanguages.size() > reviews; }, 60s);
        Passes passes{heardSince(*script, before), recorder.reviewedLanguages.value(reviews),
                      TranscriptPersistence::sampleCount(saved.micPCMPath()) == 3 * 16000, {}, saved};
        s.resetAfterMeeting();
        saved.deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(saved.meetingID());

        passes.recovered = interruptedMeeting(language);
        before = script->calls.size();
        s.recoverInterruptedMeeting();
        if (!test::waitUntil([&] { return s.run().id() == passes.recovered.meetingID()
                                          && !s.finisher().isRecoveringArchivedTranscript(); }, 60s)) {
            ADD_FAILURE() << "the interrupted meeting was never recovered";
            return std::nullopt;
        }
        passes.recovery = heardSince(*script, before);
        return passes;
    }

    // Opens the saved meeting from the history and transcribes it again, the review after it included (a
    // transcript of substance has it asked for before the request returns).
    bool retranscribeFromHistory(const TranscriptPersistence& saved)
    {
        MeetingHistoryStore::importCheckpoints();
        const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(saved.meetingID());
        if (!entry) {
            ADD_FAILURE() << "the meeting is not in the history";
            return false;
        }
        TranscriptionSession& s = session ? *session : createSignedIn();
        s.wire({.companions = recordingCompanions()});
        s.openHistoryMeeting(*entry);
        if (!s.finisher().hasSavedAudio()) {
            ADD_FAILURE() << "the meeting's audio is not offered";
            return false;
        }
        test::runTask(s.finisher().retranscribeSavedAudio());
        return true;
    }

    // The start's recovery of the interrupted meeting, to the end of its catch-up.
    bool recover(const TranscriptPersistence& interrupted)
    {
        TranscriptionSession& s = session ? *session : createSignedIn();
        s.wire({.companions = recordingCompanions()});
        s.recoverInterruptedMeeting();
        if (!test::waitUntil([&] { return s.run().id() == interrupted.meetingID()
                                          && !s.finisher().isRecoveringArchivedTranscript(); }, 60s)) {
            ADD_FAILURE() << "the interrupted meeting was never recovered";
            return false;
        }
        return true;
    }

    // The multilingual model installed but failing to load, as a damaged one does.
    void failMultilingualModel() { script->failingVariants = {largeVariant}; }

    std::shared_ptr<test::RecognizerScript> script = std::make_shared<test::RecognizerScript>();
    // The one line the interrupted meetings' transcripts hold, and the language their checkpoints kept as the
    // recogniser's.
    QString liveLine = QStringLiteral("what was said live");
    std::optional<QString> keptRecognisedLanguage;
};

// Both models installed: each pass of a meeting runs on the model its kept language needs and is handed that
// language, and its review is asked in it, whatever Settings say by then. An English meeting is as it always was.
TEST_F(MeetingLanguagePassTest, EveryPassAndTheReviewFollowTheMeetingsOwnLanguage)
{
    const struct {
        L language;
        Heard heard;
        QString review;
    } rows[] = {
        {L::english, {smallVariant, QStringLiteral("en"), false}, QStringLiteral("en")},
        {L::chinese, {largeVariant, QStringLiteral("zh"), false}, QStringLiteral("zh")},
        // Left to detection: the multilingual model detects; the review takes the language it reported.
        {L::autoDetect, {largeVariant, QStringLiteral("en"), true}, QStringLiteral("en")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language.rawValue().toStdString());
        const std::optional<Passes> passes =
            transcribeAgainThenRecover(KeptMeetingLanguage::of(meetingIn(row.language), false));
        ASSERT_TRUE(passes);
        ASSERT_FALSE(passes->again.isEmpty()) << "\"Transcribe again\" recognised nothing";
        for (const Heard& heard : passes->again)
            EXPECT_EQ(heard, row.heard) << "\"Transcribe again\"";
        EXPECT_EQ(passes->reviewLanguage, row.review);
        ASSERT_FALSE(passes->recovery.isEmpty()) << "recovery recognised nothing";
        for (const Heard& heard : passes->recovery)
            EXPECT_EQ(heard, row.heard) << "recovery's pass";
        EXPECT_FALSE(session->run().languageNotice());
        session->resetAfterMeeting();
        passes->recovered.deleteTranscriptFiles();
    }
}

// The multilingual model missing, or failing to load: a meeting in another language is still recognised, on the
// small model, its audio kept; it is then English text, reviewed in English, and says so whenever it is open.
TEST_F(MeetingLanguagePassTest, WithoutAWorkingMultilingualModelAMeetingIsRecognisedAsEnglish)
{
    const struct {
        const char* name;
        bool installed;
        MeetingModelHealth::Cause cause;
    } rows[] = {{"missing", false, MeetingModelHealth::Cause::missing},
                {"failing to load", true, MeetingModelHealth::Cause::couldNotLoad}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.installed)
            QDir(ModelPaths::defaultSpeechModelFolder(largeVariant)).removeRecursively();
        else
            script->failingVariants = {largeVariant};
        // Its text the multilingual model's in neither case: each pass's text may stand.
        const std::optional<Passes> passes =
            transcribeAgainThenRecover(KeptMeetingLanguage::of(meetingIn(L::chinese), false, false));
        ASSERT_TRUE(passes);
        for (const QList<Heard>& pass : {passes->again, passes->recovery}) {
            ASSERT_FALSE(pass.isEmpty());
            for (const Heard& heard : pass)
                EXPECT_EQ(heard.variant, smallVariant);
        }
        EXPECT_EQ(passes->reviewLanguage, QStringLiteral("en"));
        EXPECT_TRUE(passes->audioKept);
        EXPECT_TRUE(session->run().recognisedAsEnglish());
        // Its audio waits for the meeting model, and the line says until when.
        const auto line = [&] {
            return MeetingLanguageLine{.recognisedAsEnglish = true,
                                       .languageName = QStringLiteral("Chinese"),
                                       .cause = row.cause,
                                       .audioKeptUntil =
                                           AudioAwaitingLanguage::keptUntilText(session->run().recordedAt().value())}
                .text();
        };
        EXPECT_EQ(session->run().languageNotice(), line());

        // Kept with the meeting: opened again from the history, it says so again.
        ASSERT_TRUE(session->finisher().saveMeetingHistoryEntry(false, std::nullopt));
        session->resetAfterMeeting();
        EXPECT_FALSE(session->run().languageNotice());
        const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(passes->recovered.meetingID());
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->meetingLanguage.recognisedAsEnglish);
        session->openHistoryMeeting(*entry);
        EXPECT_EQ(session->run().languageNotice(), line());
        if (!row.installed) {
            // The model's folder put back by hand: opening the meeting again sees it, and Settings' mark goes too.
            session->resetAfterMeeting();
            test::installSpeechModel(largeVariant);
            session->openHistoryMeeting(*entry);
            EXPECT_EQ(session->run().languageNotice(),
                      QStringLiteral("This meeting is in Chinese, but the meeting model was missing or could not load "
                                     "when it was recognised, so it was recognised as English. The meeting model is "
                                     "in place now: press “Retry transcription”. The audio of this meeting is kept "
                                     "until %1.")
                          .arg(AudioAwaitingLanguage::keptUntilText(session->run().recordedAt().value())))
                << session->run().languageNotice().value_or(QString()).toStdString();
            EXPECT_FALSE(MeetingModelHealth::shared().failure());
        }
        session->resetAfterMeeting();
        passes->recovered.deleteTranscriptFiles();
        test::installSpeechModel(largeVariant);
        script->failingVariants.clear();
        SpeechEngines::install({std::make_shared<test::ScriptedRecognizerFactory>(script), nullptr,
                                [] { return std::optional<qint64>(); }});
    }
}

// A meeting recognised as English because the multilingual model was missing is recognised in its own language once
// a pass over all of its audio runs on that model and its text is chosen ("Transcribe again" after the model was
// installed, or recovery's pass): the line goes, the review is asked in its language, and the history entry no
// longer keeps the fall-back. While a stretch of English text whose audio is gone stays, so does the fall-back.
TEST_F(MeetingLanguagePassTest, APassOverAllOfItsAudioOnTheMultilingualModelEndsRecognitionAsEnglish)
{
    const struct {
        const char* name;
        bool earlierStretchWithoutAudio;
        bool asEnglishAfter;
        QString review;
    } rows[] = {
        {"all of its audio kept", false, false, QStringLiteral("zh")},
        {"an earlier stretch's audio gone", true, true, QStringLiteral("en")},
    };
    const KeptMeetingLanguage fellBack = KeptMeetingLanguage::of(meetingIn(L::chinese), true);
    // Recognised in an earlier run of the program: this one has not seen the model fail.
    const std::optional<QString> notice =
        MeetingLanguageLine{.recognisedAsEnglish = true, .languageName = QStringLiteral("Chinese")}.text();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TranscriptPersistence saved = interruptedMeeting(fellBack, row.earlierStretchWithoutAudio);
        MeetingHistoryStore::importCheckpoints();
        const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(saved.meetingID());
        ASSERT_TRUE(entry);
        TranscriptionSession& s = session ? *session : createSignedIn();
        s.wire({.companions = recordingCompanions()});
        const qsizetype beforeOpening = recorder.reviewedLanguages.size();
        s.openHistoryMeeting(*entry);
        ASSERT_EQ(s.run().languageNotice(), notice);
        ASSERT_TRUE(s.finisher().hasSavedAudio());
        // The opening's own review is asked for once the meeting is on screen: it is not the one after the pass.
        test::waitUntil([&] { return recorder.reviewedLanguages.size() > beforeOpening; }, 60s);

        const qsizetype reviews = recorder.reviewedLanguages.size();
        test::runTask(s.finisher().retranscribeSavedAudio());
        ASSERT_TRUE(test::waitUntil([&] { return recorder.reviewedLanguages.size() > reviews; }, 60s));
        ASSERT_TRUE(spoken(s).contains(saidAgain)) << "the pass's text was not chosen";
        EXPECT_EQ(s.run().recognisedAsEnglish(), row.asEnglishAfter) << "\"Transcribe again\"";
        EXPECT_EQ(s.run().languageNotice(), row.asEnglishAfter ? notice : std::nullopt);
        EXPECT_EQ(recorder.reviewedLanguages.value(reviews), row.review);
        const std::optional<MeetingHistoryEntry> after = MeetingHistoryStore::entry(saved.meetingID());
        ASSERT_TRUE(after);
        EXPECT_EQ(after->meetingLanguage.recognisedAsEnglish, row.asEnglishAfter);
        s.resetAfterMeeting();
        saved.deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(saved.meetingID());

        const TranscriptPersistence recovered = interruptedMeeting(fellBack, row.earlierStretchWithoutAudio);
        s.recoverInterruptedMeeting();
        ASSERT_TRUE(test::waitUntil([&] { return s.run().id() == recovered.meetingID()
                                                 && !s.finisher().isRecoveringArchivedTranscript(); }, 60s));
        ASSERT_TRUE(spoken(s).contains(saidAgain)) << "recovery's text was not chosen";
        EXPECT_EQ(s.run().recognisedAsEnglish(), row.asEnglishAfter) << "recovery's pass";
        EXPECT_EQ(s.run().keptLanguage().recognisedAsEnglish, row.asEnglishAfter);
        s.resetAfterMeeting();
        recovered.deleteTranscriptFiles();
    }
}

namespace {

// Drives the task to its end while the fake clock moves on a second at every look.
bool runWhileTimePasses(QCoro::Task<> task, test::FakeClock& clock)
{
    const auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> work, std::shared_ptr<bool> ended) -> QCoro::Task<> {
        co_await work;
        *ended = true;
    }(std::move(task), done);
    return test::waitUntil([&] {
        clock.advance(1s);
        return *done;
    }, 60s);
}

}  // namespace

// The multilingual model installed but failing to load: the passes of a meeting in another language run on the
// small model, each window within the installation's 120 s; recovery's catch-up settles the model once and its
// streams' windows do not try the failing load again.
TEST_F(MeetingLanguagePassTest, ASmallModelStandingInForAFailingOneHasItsOwnLimitAndIsSettledOnce)
{
    test::FakeClock clock;
    script->failingVariants = {largeVariant};
    // Longer than the multilingual model's limit, within the small model's.
    const std::chrono::seconds recognition{
        (SavedStreamRecognition::limitSeconds + SavedStreamRecognition::limitSecondsWithDictationModel) / 2};
    script->standing = test::ScriptedAnswer::text(saidAgain, recognition);
    // Recorded on the small model already: "Transcribe again" on it may replace the meeting's text.
    const KeptMeetingLanguage chinese = KeptMeetingLanguage::of(meetingIn(L::chinese), true, false);
    const auto largeLoads = [this] {
        return std::count_if(script->configurations.cbegin(), script->configurations.cend(),
                             [](const RecognizerConfiguration& c) { return c.modelVariant == largeVariant; });
    };

    // "Transcribe again".
    const TranscriptPersistence saved = interruptedMeeting(chinese);
    MeetingHistoryStore::importCheckpoints();
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(saved.meetingID());
    ASSERT_TRUE(entry);
    TranscriptionSession& s = createSignedIn();
    s.wire({.companions = recordingCompanions()});
    s.openHistoryMeeting(*entry);
    const qsizetype loadsBeforePass = largeLoads();
    ASSERT_TRUE(runWhileTimePasses(s.finisher().retranscribeSavedAudio(), clock));
    // What settling the model once costs: the failing load with whatever retries of its own it makes.
    const qsizetype oneSettling = largeLoads() - loadsBeforePass;
    ASSERT_GT(oneSettling, 0);
    EXPECT_TRUE(spoken(s).contains(saidAgain)) << "\"Transcribe again\" timed out";
    EXPECT_TRUE(s.run().recognisedAsEnglish());
    s.resetAfterMeeting();
    saved.deleteTranscriptFiles();
    MeetingHistoryStore::deleteEntry(saved.meetingID());

    // Recovery's catch-up of both streams' untranscribed ends, behind a transcript too long to be replaced.
    const TranscriptPersistence recovered = meetingToCatchUp(chinese);
    const QString saidByThem = QStringLiteral("the release moves to the second week of march");
    script->answers = {test::ScriptedAnswer::text(saidAgain, recognition),
                       test::ScriptedAnswer::text(saidByThem, recognition)};
    const qsizetype loadsBefore = largeLoads();
    s.recoverInterruptedMeeting();
    ASSERT_TRUE(test::waitUntil([&] {
        clock.advance(1s);
        return s.run().id() == recovered.meetingID() && !s.finisher().isRecoveringArchivedTranscript();
    }, 60s));
    EXPECT_EQ(largeLoads() - loadsBefore, oneSettling) << "the failing model was tried again by the streams' windows";
    EXPECT_TRUE(spoken(s).contains(saidAgain) && spoken(s).contains(saidByThem)) << "a stream's window timed out";
    EXPECT_TRUE(spoken(s).contains(QStringLiteral("live line 0")));
    EXPECT_TRUE(s.run().recognisedAsEnglish());
    s.resetAfterMeeting();
    recovered.deleteTranscriptFiles();
}

// Both models installed: the passes of a meeting in another language run on the multilingual model and still give
// each window the 120 s that the installed small model brings, so a window that a loaded two-core machine takes
// 82 s over is kept by "Transcribe again" and by recovery's catch-up of both streams.
TEST_F(MeetingLanguagePassTest, AMultilingualMeetingsPassesKeepASlowWindowWhereTheSmallModelIsInstalled)
{
    test::FakeClock clock;
    const std::chrono::seconds recognition{
        (SavedStreamRecognition::limitSeconds + SavedStreamRecognition::limitSecondsWithDictationModel) / 2};
    script->standing = test::ScriptedAnswer::text(saidAgain, recognition);
    const KeptMeetingLanguage chinese = KeptMeetingLanguage::of(meetingIn(L::chinese), false);

    const TranscriptPersistence saved = interruptedMeeting(chinese);
    MeetingHistoryStore::importCheckpoints();
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(saved.meetingID());
    ASSERT_TRUE(entry);
    TranscriptionSession& s = createSignedIn();
    s.wire({.companions = recordingCompanions()});
    s.openHistoryMeeting(*entry);
    ASSERT_TRUE(runWhileTimePasses(s.finisher().retranscribeSavedAudio(), clock));
    EXPECT_EQ(script->calls.last().modelVariant, largeVariant);
    EXPECT_TRUE(spoken(s).contains(saidAgain)) << "\"Transcribe again\" timed out";
    s.resetAfterMeeting();
    saved.deleteTranscriptFiles();
    MeetingHistoryStore::deleteEntry(saved.meetingID());

    const TranscriptPersistence recovered = meetingToCatchUp(chinese);
    const QString saidByThem = QStringLiteral("the release moves to the second week of march");
    script->answers = {test::ScriptedAnswer::text(saidAgain, recognition),
                       test::ScriptedAnswer::text(saidByThem, recognition)};
    s.recoverInterruptedMeeting();
    ASSERT_TRUE(test::waitUntil([&] {
        clock.advance(1s);
        return s.run().id() == recovered.meetingID() && !s.finisher().isRecoveringArchivedTranscript();
    }, 60s));
    EXPECT_EQ(script->calls.last().modelVariant, largeVariant);
    EXPECT_TRUE(spoken(s).contains(saidAgain) && spoken(s).contains(saidByThem)) << "a stream's window timed out";
    s.resetAfterMeeting();
    recovered.deleteTranscriptFiles();
}

// ---- Text in the meeting's own language ----

namespace {

const QString chineseLive = QStringLiteral("上线计划我们下周再确定，预算报告周一交给财务。");

// The kept language of a Chinese meeting: whether some of its text is English from the small model, and whether
// some of it came from the multilingual model (none: files saved before they said).
KeptMeetingLanguage chineseMeeting(bool recognisedAsEnglish, std::optional<bool> meetingModelText)
{
    return KeptMeetingLanguage::of(meetingIn(L::chinese), recognisedAsEnglish, meetingModelText);
}

void setSpeakerLabels(bool on)
{
    SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, on);
}

}  // namespace

// With the multilingual model failing, "Retry transcription" and recovery's pass over all of a Chinese meeting's
// audio run on the small model: over text the multilingual model wrote, its English never stands and the line
// says why; over text all from the small model, it may replace it. Speaker labels on or off alike.
TEST_F(MeetingLanguagePassTest, APassOnTheSmallModelNeverReplacesTextInTheMeetingsOwnLanguage)
{
    const struct {
        const char* name;
        KeptMeetingLanguage language;
        QString live;
        bool kept;
    } rows[] = {
        {"from the meeting model", chineseMeeting(false, true), chineseLive, true},
        {"saved before the files said which model wrote it", chineseMeeting(false, std::nullopt), chineseLive, true},
        {"some from each", chineseMeeting(true, true), chineseLive, true},
        {"all from the small model", chineseMeeting(true, false), QStringLiteral("what was said live"), false},
    };
    failMultilingualModel();
    for (const bool labels : {true, false}) {
        setSpeakerLabels(labels);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (labels ? ", speaker labels on" : ", speaker labels off"));
            liveLine = row.live;
            const TranscriptPersistence saved = interruptedMeeting(row.language);
            ASSERT_TRUE(retranscribeFromHistory(saved));
            TranscriptionSession& s = *session;
            // After a Retry the meeting's line names the cause and the kept audio; recovery's pass says the cause.
            const std::optional<QString> afterRetry = QStringLiteral("The transcript was kept.");
            const std::optional<QString> why = FinalTranscriptChoice::standingTextKeptSentence;
            EXPECT_EQ(spoken(s).contains(row.live.toLower()), row.kept) << spoken(s).toStdString();
            EXPECT_EQ(spoken(s).contains(saidAgain), !row.kept) << spoken(s).toStdString();
            EXPECT_EQ(s.run().processingStatusMessage() == afterRetry, row.kept)
                << "\"Retry transcription\": " << s.run().processingStatusMessage().value_or("").toStdString();
            EXPECT_EQ(s.run().recognisedAsEnglish(), row.kept ? row.language.recognisedAsEnglish : true);
            if (row.kept) {
                EXPECT_EQ(TranscriptPersistence::sampleCount(saved.micPCMPath()), 3 * 16000) << "the audio went";
            }
            EXPECT_EQ(test::textsOf(MeetingHistoryStore::readSegments(saved.meetingID())).join(' ').contains(row.live),
                      row.kept)
                << "the history's copy";
            s.resetAfterMeeting();
            saved.deleteTranscriptFiles();
            MeetingHistoryStore::deleteEntry(saved.meetingID());

            const TranscriptPersistence interrupted = interruptedMeeting(row.language);
            ASSERT_TRUE(recover(interrupted));
            EXPECT_EQ(spoken(s).contains(row.live.toLower()), row.kept) << spoken(s).toStdString();
            EXPECT_EQ(spoken(s).contains(saidAgain), !row.kept) << spoken(s).toStdString();
            EXPECT_EQ(s.run().processingStatusMessage() == why, row.kept)
                << "recovery's pass: " << s.run().processingStatusMessage().value_or("").toStdString();
            EXPECT_EQ(s.run().recognisedAsEnglish(), row.kept ? row.language.recognisedAsEnglish : true);
            // What stands is on disk: the next start finds it.
            const QList<PersistedTranscriptSegment> onDisk = interrupted.loadSegments();
            EXPECT_EQ(!onDisk.isEmpty() && onDisk.constFirst().text == row.live, row.kept);
            s.resetAfterMeeting();
            interrupted.deleteTranscriptFiles();
        }
    }
    setSpeakerLabels(true);
}

// The mark that a meeting is recognised as English follows the text that stands: a pass on the small model whose
// text is not chosen (it heard nothing, or less than stood) leaves it as it was, and so does a pass that must not
// replace the text.
TEST_F(MeetingLanguagePassTest, APassWhoseTextIsNotChosenLeavesTheMarkAsItWas)
{
    const struct {
        const char* name;
        test::ScriptedAnswer answer;
        bool labels;
    } passes[] = {
        {"heard nothing", test::ScriptedAnswer{}, true},
        {"heard less than stood", test::ScriptedAnswer::text(QStringLiteral("agreed")), false},
    };
    const struct {
        const char* name;
        KeptMeetingLanguage language;
    } meetings[] = {
        {"not marked, no text from the meeting model", chineseMeeting(false, false)},
        {"not marked, text from the meeting model", chineseMeeting(false, true)},
        {"marked", chineseMeeting(true, false)},
    };
    failMultilingualModel();
    liveLine = QStringLiteral("we said a good deal more than that live");
    for (const auto& pass : passes) {
        setSpeakerLabels(pass.labels);
        script->standing = pass.answer;
        for (const auto& meeting : meetings) {
            SCOPED_TRACE(std::string(pass.name) + ", " + meeting.name);
            const TranscriptPersistence saved = interruptedMeeting(meeting.language);
            ASSERT_TRUE(retranscribeFromHistory(saved));
            TranscriptionSession& s = *session;
            ASSERT_TRUE(spoken(s).contains(liveLine)) << "the pass's text was chosen: " << spoken(s).toStdString();
            EXPECT_EQ(s.run().recognisedAsEnglish(), meeting.language.recognisedAsEnglish);
            const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(saved.meetingID());
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->meetingLanguage.recognisedAsEnglish, meeting.language.recognisedAsEnglish);
            EXPECT_EQ(entry->meetingLanguage.meetingModelText, meeting.language.meetingModelText);
            s.resetAfterMeeting();
            saved.deleteTranscriptFiles();
            MeetingHistoryStore::deleteEntry(saved.meetingID());
        }
    }
    setSpeakerLabels(true);
}

// Recovery's catch-up of a stream's end adds its lines to the text that stood, on whichever model loads: on the
// small model the meeting is then recognised as English, unless the catch-up heard nothing; on the multilingual
// model its text is also that model's, and English text that stood stays marked.
TEST_F(MeetingLanguagePassTest, ATailCatchUpMarksTheMeetingByTheModelOfTheLinesItAdds)
{
    const struct {
        const char* name;
        bool multilingualLoads;
        KeptMeetingLanguage language;
        test::ScriptedAnswer answer;
        bool markedAfter;
        bool meetingModelTextAfter;
    } rows[] = {
        {"on the small model", false, chineseMeeting(false, true), test::ScriptedAnswer::text(saidAgain), true, true},
        {"on the small model, hearing nothing", false, chineseMeeting(false, true), test::ScriptedAnswer{}, false,
         true},
        {"on the meeting model", true, chineseMeeting(true, false), test::ScriptedAnswer::text(saidAgain), true,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        script->failingVariants = row.multilingualLoads ? QStringList() : QStringList{largeVariant};
        script->standing = row.answer;
        const TranscriptPersistence interrupted = meetingToCatchUp(row.language);
        ASSERT_TRUE(recover(interrupted));
        TranscriptionSession& s = *session;
        EXPECT_TRUE(spoken(s).contains(QStringLiteral("live line 0")));
        EXPECT_EQ(spoken(s).contains(saidAgain), !row.answer.texts.isEmpty()) << "the tail's lines were not added";
        EXPECT_EQ(s.run().recognisedAsEnglish(), row.markedAfter);
        EXPECT_EQ(s.run().keptLanguage().meetingModelText, row.meetingModelTextAfter);
        s.resetAfterMeeting();
        interrupted.deleteTranscriptFiles();
    }
}

// A meeting saved before its files kept its language reads as the language the recogniser reported for it, where
// Settings offer that language: its passes are handed it, on the model it needs, and its review is asked in it.
// With neither, it is English as before, whatever Settings say now.
TEST_F(MeetingLanguagePassTest, AnOlderMeetingReadsAsTheLanguageItsRecogniserReported)
{
    const struct {
        const char* name;
        std::optional<QString> recognised;
        Heard heard;
        QString review;
    } rows[] = {
        {"reported Chinese", QStringLiteral("zh"), {largeVariant, QStringLiteral("zh"), false}, QStringLiteral("zh")},
        {"reported none", std::nullopt, {smallVariant, QStringLiteral("en"), false}, QStringLiteral("en")},
        {"reported a language Settings do not offer", QStringLiteral("yue"), {smallVariant, QStringLiteral("en"), false},
         QStringLiteral("en")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        keptRecognisedLanguage = row.recognised;
        const std::optional<Passes> passes = transcribeAgainThenRecover(KeptMeetingLanguage());
        ASSERT_TRUE(passes);
        ASSERT_FALSE(passes->again.isEmpty());
        for (const Heard& heard : passes->again)
            EXPECT_EQ(heard, row.heard) << "\"Retry transcription\"";
        EXPECT_EQ(passes->reviewLanguage, row.review);
        ASSERT_FALSE(passes->recovery.isEmpty());
        for (const Heard& heard : passes->recovery)
            EXPECT_EQ(heard, row.heard) << "recovery's pass";
        session->resetAfterMeeting();
        passes->recovered.deleteTranscriptFiles();
    }
}

// Left to detection, a meeting recorded on the small model (the multilingual one failing) is English text in a
// language reported as English; once the model is back, "Retry transcription" recognises all of it in the language
// the model detects, which the meeting and its review then take.
TEST_F(MeetingLanguagePassTest, RetryOnTheModelBackGivesADetectedMeetingTheLanguageItDetected)
{
    keptRecognisedLanguage = QStringLiteral("en");
    script->detectedLanguage = QStringLiteral("zh");
    const TranscriptPersistence saved =
        interruptedMeeting(KeptMeetingLanguage::of(meetingIn(L::autoDetect), true, false));
    ASSERT_TRUE(retranscribeFromHistory(saved));
    TranscriptionSession& s = *session;
    ASSERT_TRUE(spoken(s).contains(saidAgain)) << "the pass's text was not chosen";
    EXPECT_FALSE(s.run().recognisedAsEnglish());
    EXPECT_EQ(s.run().recognisedLanguage().code(), QStringLiteral("zh"));
    ASSERT_FALSE(recorder.reviewedLanguages.isEmpty());
    EXPECT_EQ(recorder.reviewedLanguages.constLast(), QStringLiteral("zh")) << "the review after the retry";
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(saved.meetingID());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->recognisedLanguage, QStringLiteral("zh"));
    EXPECT_FALSE(entry->meetingLanguage.recognisedAsEnglish);
    // Opened again, it is reviewed in that language.
    s.resetAfterMeeting();
    const qsizetype again = recorder.reviewedLanguages.size();
    s.openHistoryMeeting(*entry);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.reviewedLanguages.size() > again; }, 60s));
    EXPECT_EQ(recorder.reviewedLanguages.value(again), QStringLiteral("zh"));
    s.resetAfterMeeting();
    saved.deleteTranscriptFiles();
}

// ---- Audio awaiting its language ----

namespace {

QStringList diagnosticsNotes(const QString& meetingID)
{
    const std::optional<QJsonDocument> log =
        JsonFile::read(AppPaths::dataRoot() + QStringLiteral("/Diagnostics/") + DiagnosticsLogger::fileNameFor(meetingID));
    QStringList notes;
    for (const QJsonValue& event : log ? log->array() : QJsonArray())
        notes.append(event.toObject().value(QStringLiteral("note")).toString());
    return notes;
}

}  // namespace

// "Retry transcription" on the meeting model for a Chinese meeting whose audio awaits its language: one window's
// recognition fails, one times out twice, the third is recognised. The pass's text stands, but its audio stays
// after "Done", the meeting stays marked, and the line says a stretch could not be recognised. A second Retry that
// recognises every window lets the audio go and clears the mark.
TEST_F(MeetingLanguagePassTest, APassThatLostWindowsLeavesTheAudioAwaitingItsLanguage)
{
    test::FakeClock clock;
    const std::chrono::seconds beyondTheLimit{SavedStreamRecognition::limitSecondsWithDictationModel + 30};
    script->answers = {test::ScriptedAnswer::failure(QStringLiteral("engine broke")),
                       test::ScriptedAnswer::text(saidAgain, beyondTheLimit),
                       test::ScriptedAnswer::text(saidAgain, beyondTheLimit)};
    const TranscriptPersistence saved =
        interruptedMeeting(KeptMeetingLanguage::of(meetingIn(L::chinese), true, false), false, true, 60);
    const auto openSaved = [&]() -> TranscriptionSession& {
        MeetingHistoryStore::importCheckpoints();
        const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(saved.meetingID());
        TranscriptionSession& s = session ? *session : createSignedIn();
        s.wire({.companions = recordingCompanions()});
        if (entry)
            s.openHistoryMeeting(*entry);
        return s;
    };

    TranscriptionSession& s = openSaved();
    ASSERT_TRUE(s.run().audioAwaitsLanguage());
    ASSERT_TRUE(runWhileTimePasses(s.finisher().retranscribeSavedAudio(), clock));
    EXPECT_EQ(script->calls.last().modelVariant, largeVariant);
    ASSERT_TRUE(spoken(s).contains(saidAgain)) << "the pass's text was not chosen";
    EXPECT_TRUE(s.run().audioAwaitsLanguage());
    EXPECT_TRUE(s.run().recognisedAsEnglish());
    EXPECT_TRUE(s.run().languageNotice().value_or(QString()).contains(QStringLiteral(
        "A stretch of this meeting's audio could not be recognised: press “Retry transcription” to try it again.")))
        << s.run().languageNotice().value_or(QString()).toStdString();
    s.resetAfterMeeting();
    EXPECT_TRUE(QFileInfo::exists(saved.micPCMPath())) << "the audio went at \"Done\"";
    ASSERT_TRUE(MeetingHistoryStore::entry(saved.meetingID()).has_value());
    EXPECT_TRUE(MeetingHistoryStore::entry(saved.meetingID())->meetingLanguage.recognisedAsEnglish);

    TranscriptionSession& again = openSaved();
    ASSERT_TRUE(again.finisher().hasSavedAudio());
    ASSERT_TRUE(runWhileTimePasses(again.finisher().retranscribeSavedAudio(), clock));
    EXPECT_FALSE(again.run().audioAwaitsLanguage());
    EXPECT_FALSE(again.run().recognisedAsEnglish());
    EXPECT_EQ(again.run().languageNotice(), std::nullopt);
    again.resetAfterMeeting();
    EXPECT_FALSE(QFileInfo::exists(saved.micPCMPath())) << "the audio stayed after every window was recognised";
    saved.deleteTranscriptFiles();
}

// An earlier stretch recognised on the meeting model (its audio gone at its Stop), a resumed one on the small model,
// whose audio awaits the meeting's language: a chosen pass on the meeting model over that audio leaves no text of
// the small model, so the mark clears, the meeting takes the language the pass heard, and it is reviewed in it.
TEST_F(MeetingLanguagePassTest, APassOverTheAudioAwaitingItsLanguageClearsTheMark)
{
    const TranscriptPersistence saved =
        interruptedMeeting(KeptMeetingLanguage::of(meetingIn(L::chinese), true, true), true, true);
    const qsizetype reviews = recorder.reviewedLanguages.size();
    ASSERT_TRUE(retranscribeFromHistory(saved));
    TranscriptionSession& s = *session;
    ASSERT_TRUE(test::waitUntil([&] { return recorder.reviewedLanguages.size() > reviews; }, 60s));
    ASSERT_TRUE(spoken(s).contains(saidAgain)) << "the pass's text was not chosen";
    ASSERT_TRUE(spoken(s).contains(QStringLiteral("said before the pause")));
    EXPECT_FALSE(s.run().audioAwaitsLanguage());
    EXPECT_FALSE(s.run().recognisedAsEnglish());
    EXPECT_EQ(s.run().recognisedLanguage().code(), QStringLiteral("zh"));
    // The review after the Retry (opening the meeting asked for one in English before it).
    EXPECT_EQ(recorder.reviewedLanguages.constLast(), QStringLiteral("zh"));
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(saved.meetingID());
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->meetingLanguage.recognisedAsEnglish);
    EXPECT_EQ(entry->recognisedLanguage, QStringLiteral("zh"));
    s.resetAfterMeeting();
    saved.deleteTranscriptFiles();
}

// A meeting opened from the history after another was recorded: its Retry's events, "archive_pass_model" among them,
// are added to its own diagnostics after its recording's, and are on disk when the next meeting starts.
TEST_F(MeetingLanguagePassTest, ARetryWritesItsDiagnosticsBesideTheMeetingsOwn)
{
    const TranscriptPersistence saved = interruptedMeeting(KeptMeetingLanguage::of(meetingIn(L::chinese), false));
    DiagnosticsLogger& logger = DiagnosticsLogger::shared();
    logger.startSession(saved.meetingID());
    logger.logLifecycle(QStringLiteral("recorded_here"));
    logger.endSession();
    const QString recordedLater = MeetingID::create();
    logger.startSession(recordedLater);
    logger.waitForIdle();
    const QStringList recorded = diagnosticsNotes(saved.meetingID());
    ASSERT_EQ(recorded, (QStringList{"session_start", "recorded_here", "session_end"}));

    ASSERT_TRUE(retranscribeFromHistory(saved));
    // The next meeting starts.
    logger.startSession(MeetingID::create());
    logger.waitForIdle();
    const QStringList notes = diagnosticsNotes(saved.meetingID());
    EXPECT_EQ(notes.mid(0, 3), recorded) << notes.join('\n').toStdString();
    EXPECT_EQ(notes.count(SpeechEngines::passModelLine(MeetingModel::multilingual, meetingIn(L::chinese))), 1)
        << notes.join('\n').toStdString();
    EXPECT_EQ(notes.filter(QStringLiteral("archive_full_pass_done")).size(), 1) << notes.join('\n').toStdString();
    EXPECT_TRUE(diagnosticsNotes(recordedLater).filter(QStringLiteral("archive_")).isEmpty());
    logger.endSession();
    session->resetAfterMeeting();
    saved.deleteTranscriptFiles();
}

// "Retry transcription" pressed while the meeting model still fails runs on the small model again: its text may stand
// (the meeting's text was all the small model's). The meeting's line names the cause, says once what to do and until
// when the audio is kept; the status line says only what the line does not: neither a cause of its own nor the kept
// audio again. An English meeting keeps its sentences.
TEST_F(MeetingLanguagePassTest, ARetryOnTheSmallModelAgainLeavesTheCauseAndTheKeptAudioToTheLine)
{
    failMultilingualModel();
    const struct {
        const char* name;
        KeptMeetingLanguage language;
        QString statusLine;
        bool hasLine;
    } rows[] = {
        {"in Chinese", chineseMeeting(true, false), QStringLiteral("Transcript looks incomplete relative to meeting length."),
         true},
        {"in English", KeptMeetingLanguage::of(meetingIn(L::english), false, false),
         QStringLiteral("Transcript looks incomplete relative to meeting length — audio was kept for retry until you "
                        "leave this meeting."),
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TranscriptPersistence saved = interruptedMeeting(row.language, false, row.hasLine);
        ASSERT_TRUE(retranscribeFromHistory(saved));
        TranscriptionSession& s = *session;
        ASSERT_TRUE(spoken(s).contains(saidAgain)) << "the pass's text was not chosen";
        EXPECT_EQ(script->calls.last().modelVariant, smallVariant);
        // The speaker labels' own sentence may come first; what follows is the pass's.
        const QString status = s.run().processingStatusMessage().value_or(QString());
        EXPECT_TRUE(status.endsWith(row.statusLine)) << status.toStdString();
        if (row.hasLine) {
            EXPECT_FALSE(status.contains(QStringLiteral("could not load"))) << status.toStdString();
            EXPECT_FALSE(status.contains(QStringLiteral("kept"))) << status.toStdString();
        }
        ASSERT_TRUE(s.run().recordedAt().has_value());
        // "Retry transcription" is not what the line says while the model still fails.
        EXPECT_EQ(s.run().languageNotice(),
                  row.hasLine ? std::optional<QString>(
                                    QStringLiteral("This meeting is in Chinese, but the meeting model could not load, so "
                                                   "this meeting is recognised as English. Settings → Transcription "
                                                   "language says why. The audio of this meeting is kept until %1.")
                                        .arg(AudioAwaitingLanguage::keptUntilText(*s.run().recordedAt())))
                              : std::nullopt);
        s.resetAfterMeeting();
        saved.deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(saved.meetingID());
    }
}
