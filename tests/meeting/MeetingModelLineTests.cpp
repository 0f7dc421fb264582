// What a meeting recognised as English against its language says of the meeting model after the program started
// again, and after the model's files were put back by hand: the model as the start's check and warm-up found it,
// and the button that mends it or "Retry transcription".
#include "EventLoop.h"
#include "FakeWebService.h"
#include "MeetingAudioFixtures.h"
#include "QtPrinters.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "meeting/transcript/AudioAwaitingLanguage.h"
#include "meeting/base/KeptMeetingLanguage.h"
#include "meeting/base/MeetingID.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "speech/MeetingModelFetches.h"
#include "speech/MeetingModelHealth.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QString smallVariant = QStringLiteral("small.en");
const QString largeVariant = QLatin1String(ModelPaths::meetingVariant);

const QString kMissing = QStringLiteral(
    "This meeting is in Chinese, but the meeting model is missing, so this meeting is recognised as English. Download "
    "the meeting model with “Download missing models” in Settings → Transcription language.");
const QString kDamaged = QStringLiteral(
    "This meeting is in Chinese, but the meeting model's files are damaged, so this meeting is recognised as English. "
    "Fetch a new copy with “Download the meeting model again” in Settings → Transcription language.");
const QString kCouldNotLoad = QStringLiteral(
    "This meeting is in Chinese, but the meeting model could not load, so this meeting is recognised as English. "
    "Settings → Transcription language says why.");
const QString kWasMissing = QStringLiteral(
    "This meeting is in Chinese, but the meeting model was missing or could not load when it was recognised, so it "
    "was recognised as English.");
const QString kInPlace = kWasMissing + QStringLiteral(" The meeting model is in place now: press “Retry transcription”.");
const QString kNothingKnown =
    kWasMissing + QStringLiteral(" Once the meeting model is in place, press “Retry transcription”.");
const QString kUnderWay = QStringLiteral("A download of the meeting model is under way in Settings → Transcription language.");

// Each line says one thing to do, and names every button as it is labelled, in the same quotes.
void expectOneInstruction(const std::optional<QString>& line)
{
    ASSERT_TRUE(line.has_value());
    const QStringList instructions{QStringLiteral("“Retry transcription”"), QStringLiteral("“Download missing models”"),
                                   QStringLiteral("“Download the meeting model again”"), QStringLiteral(" says why."),
                                   QStringLiteral(" under way ")};
    int said = 0;
    for (const QString& instruction : instructions)
        said += int(line->count(instruction));
    EXPECT_EQ(said, 1) << line->toStdString();
    for (const char* label : {"Retry transcription", "Download missing models", "Download the meeting model again"}) {
        const QString name = QString::fromUtf8(label);
        EXPECT_EQ(line->count(name), line->count(QStringLiteral("“%1”").arg(name))) << "unquoted " << label;
    }
    EXPECT_LE(line->count(QStringLiteral("kept until")), 1);
}

enum class OnDisk { missing, damaged, failing, whole };

class MeetingModelLineTest : public ::testing::Test {
protected:
    MeetingModelLineTest()
    {
        test::installSpeechModel(smallVariant);
        run.adopt(id, TranscriptPersistence::create(id));
        run.setRecordedAt(recordedAt);
        // A meeting recognised on the small model in an earlier run, its audio kept for its language.
        run.restoreLanguage(KeptMeetingLanguage::of({TranscriptionSpeechLanguage::chinese,
                                                     EnglishSpellingPreference::american},
                                                    true, false));
        run.restoreAudioAwaitsLanguage(true);
    }
    ~MeetingModelLineTest() override
    {
        test::settle();
        SpeechEngines::install({});
    }

    // The program starts again with the model as `disk` says: the engines installed afresh, the start's check of
    // the models and the warm-up's load of the meeting model.
    void restart(OnDisk disk)
    {
        // Whatever load an earlier run left going ends before the engines are installed afresh, so that it cannot
        // report on the model of this one.
        if (const std::optional<SharedTask<>> load = SpeechEngines::backgroundMeetingLoadTask()) {
            ASSERT_TRUE(test::waitUntil([&] { return load->isFinished(); }, 30s));
        }
        test::settle();
        QDir(ModelPaths::defaultSpeechModelFolder(largeVariant)).removeRecursively();
        if (disk != OnDisk::missing)
            writeModel(QByteArrayLiteral("weights"));
        script->damagedVariants.clear();
        script->failingVariants.clear();
        if (disk == OnDisk::damaged)
            script->damagedVariants = {largeVariant};
        // Without its files the model does not load either.
        if (disk == OnDisk::failing || disk == OnDisk::missing)
            script->failingVariants = {largeVariant};
        SpeechEngines::install({factory, nullptr, [] { return std::optional<qint64>(); }});
        ASSERT_EQ(ModelPaths::meetingModelFolder().has_value(), disk != OnDisk::missing)
            << ModelPaths::meetingModelFolder().value_or(QString()).toStdString();
        ASSERT_EQ(run.languageNotice(), kNothingKnown + QLatin1Char(' ') + kept) << "before the start's check";
        WhisperModelService service(factory, nullptr);
        test::runTask(service.refresh());
        SpeechEngines::startBackgroundMeetingModelLoad();
        const MeetingModelHealth& health = MeetingModelHealth::shared();
        ASSERT_TRUE(test::waitUntil([&] { return health.failure() || SpeechEngines::flags().meetingModelLoaded; }, 30s));
        // The load runs to its end before the engines may be installed afresh.
        if (const std::optional<SharedTask<>> load = SpeechEngines::backgroundMeetingLoadTask()) {
            ASSERT_TRUE(test::waitUntil([&] { return load->isFinished(); }, 30s));
        }
        test::settle();
    }

    static void writeModel(const QByteArray& weights)
    {
        test::installSpeechModel(largeVariant);
        QFile file(ModelPaths::defaultSpeechModelFolder(largeVariant) + QStringLiteral("/AudioEncoder.mlmodelc/model.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(weights);
    }

    test::TestHome home;
    std::shared_ptr<test::RecognizerScript> script = std::make_shared<test::RecognizerScript>();
    std::shared_ptr<test::ScriptedRecognizerFactory> factory = std::make_shared<test::ScriptedRecognizerFactory>(script);
    const QString id = MeetingID::create();
    const QDateTime recordedAt = QDateTime::currentDateTime().addSecs(-600);
    const QString kept =
        QStringLiteral("The audio of this meeting is kept until %1.").arg(AudioAwaitingLanguage::keptUntilText(recordedAt));
    MeetingRun run;
};

}  // namespace

TEST_F(MeetingModelLineTest, AfterARestartTheLineSaysWhatTheStartFoundOfTheMeetingModel)
{
    const struct {
        const char* name;
        OnDisk disk;
        QString line;
    } rows[] = {
        {"missing", OnDisk::missing, kMissing},
        {"damaged", OnDisk::damaged, kDamaged},
        {"could not load", OnDisk::failing, kCouldNotLoad},
        {"in place and loading", OnDisk::whole, kInPlace},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        restart(row.disk);
        EXPECT_EQ(run.languageNotice(), row.line + QLatin1Char(' ') + kept)
            << run.languageNotice().value_or(QString()).toStdString();
        expectOneInstruction(run.languageNotice());
    }
}

// Files found damaged and then replaced by hand (another size or time on disk): the damaged mark goes until the next
// load, the line says to press "Retry transcription", and that load may be tried at once; the next load that
// finds them damaged again says so again. Files left as they were keep the mark.
TEST_F(MeetingModelLineTest, AModelPutBackByHandIsTriedAgainAndTheLineSaysToRetry)
{
    const struct {
        const char* name;
        QByteArray weights;  // written after the failed load; empty: left as they were
        bool byOpening;      // noticed by opening the meeting, else by the models' check (Settings shown, a start)
        QString line;
    } rows[] = {
        {"left as they were", {}, true, kDamaged},
        {"another size, the meeting opened", QByteArrayLiteral("weights, whole this time"), true, kInPlace},
        {"another size, Settings shown", QByteArrayLiteral("weights, whole this time"), false, kInPlace},
        {"the same size written later", QByteArrayLiteral("WEIGHTS"), false, kInPlace},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        restart(OnDisk::damaged);
        ASSERT_EQ(run.languageNotice(), kDamaged + QLatin1Char(' ') + kept);
        EXPECT_FALSE(MeetingModelHealth::shared().mayLoad());
        if (!row.weights.isEmpty()) {
            writeModel(row.weights);
            // A later modification time than the load saw, whatever the file system's time resolution.
            QFile file(ModelPaths::defaultSpeechModelFolder(largeVariant) + QStringLiteral("/AudioEncoder.mlmodelc/model.bin"));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }
        if (row.byOpening) {
            MeetingModelHealth::shared().allowLoad();
        } else {
            WhisperModelService service(factory, nullptr);
            test::runTask(service.refresh());
        }
        EXPECT_EQ(run.languageNotice(), row.line + QLatin1Char(' ') + kept);
        expectOneInstruction(run.languageNotice());
        EXPECT_TRUE(MeetingModelHealth::shared().mayLoad());
        if (row.weights.isEmpty())
            continue;
        EXPECT_FALSE(MeetingModelHealth::shared().failure());
        // Still damaged at the next load: the line says so again.
        EXPECT_ANY_THROW(test::runTask(SpeechEngines::ensureMeetingModelLoaded()));
        EXPECT_EQ(run.languageNotice(), kDamaged + QLatin1Char(' ') + kept);
    }
}

// A model folder that was missing and is put back by hand is seen when a meeting is opened, as the start's check
// would see it: the mark goes, the line says to press "Retry transcription", and what Settings read agrees. The
// opening only looks: a fetch folder left beside the models stays, and no model is loaded.
TEST_F(MeetingModelLineTest, AMissingModelPutBackIsSeenWhenAMeetingIsOpened)
{
    const struct {
        const char* name;
        bool putBack;
        QString line;
    } rows[] = {
        {"still missing", false, kMissing},
        {"put back by hand", true, kInPlace},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        restart(OnDisk::missing);
        ASSERT_EQ(run.languageNotice(), kMissing + QLatin1Char(' ') + kept);
        const QString leftover = MeetingModelFetches::newFolder();
        ASSERT_TRUE(QDir().mkpath(leftover + QStringLiteral("/partial")));
        if (row.putBack) {
            script->failingVariants.clear();
            writeModel(QByteArrayLiteral("weights"));
        }
        const qsizetype loadsBefore = script->configurations.size();
        MeetingModelHealth::shared().allowLoad();  // what opening a meeting from the history does
        test::settle();
        EXPECT_EQ(run.languageNotice(), row.line + QLatin1Char(' ') + kept)
            << run.languageNotice().value_or(QString()).toStdString();
        expectOneInstruction(run.languageNotice());
        EXPECT_EQ(MeetingModelHealth::shared().failure().has_value(), !row.putBack);
        EXPECT_EQ(MeetingModelHealth::shared().inPlace(), row.putBack);
        EXPECT_TRUE(MeetingModelHealth::shared().mayLoad());
        EXPECT_EQ(script->configurations.size(), loadsBefore) << "opening loaded a model";
        EXPECT_TRUE(QFileInfo::exists(leftover + QStringLiteral("/partial"))) << "opening tidied a fetch folder";
        QDir(leftover).removeRecursively();
    }
}

// The line in each state says each thing once: the cause, one thing to do (the button that mends the model, or
// "Retry transcription" once it is in place, or that a download is under way while one runs; a stretch that could
// not be recognised counts among them), and the date the audio is kept until.
TEST_F(MeetingModelLineTest, TheLineSaysEachThingOnceInEveryState)
{
    test::FakeWebService host;
    ASSERT_TRUE(host.start());
    const auto fetcher = std::make_shared<test::ScriptedRecognizerFactory>(script, host.baseUrl());
    const QString lost = QStringLiteral("A stretch of this meeting's audio could not be recognised");
    const struct {
        const char* name;
        OnDisk disk;
        bool stretchLost;
        bool downloading;  // a download that puts the meeting model in place runs, held by the model host
        QString line;
    } rows[] = {
        {"missing", OnDisk::missing, false, false, kMissing},
        {"missing, while its download runs", OnDisk::missing, false, true,
         kMissing.left(kMissing.indexOf(QStringLiteral(" Download "))) + QLatin1Char(' ') + kUnderWay},
        {"damaged", OnDisk::damaged, false, false, kDamaged},
        {"damaged, while a new copy is fetched", OnDisk::damaged, false, true,
         kDamaged.left(kDamaged.indexOf(QStringLiteral(" Fetch "))) + QLatin1Char(' ') + kUnderWay},
        {"could not load", OnDisk::failing, false, false, kCouldNotLoad},
        {"in place", OnDisk::whole, false, false, kInPlace},
        {"in place, a stretch lost", OnDisk::whole, true, false,
         kWasMissing + QLatin1Char(' ') + lost + QStringLiteral(": press “Retry transcription” to try it again.")},
        {"damaged, a stretch lost", OnDisk::damaged, true, false,
         kDamaged.left(kDamaged.indexOf(QStringLiteral(" Fetch "))) + QLatin1Char(' ') + lost
             + QStringLiteral(". Fetch a new copy with “Download the meeting model again” in Settings → Transcription "
                              "language.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        restart(row.disk);
        run.notePassLostWindows(row.stretchLost);
        std::optional<WhisperModelService> service;
        std::optional<SharedTask<>> download;
        if (row.downloading) {
            test::ScriptedResponse refused;
            refused.status = 500;
            refused.held = true;
            host.respond("GET", QStringLiteral("/openai/whisper/%1/files").arg(largeVariant), refused);
            // The free space of the test's disk is no part of this.
            service.emplace(fetcher, nullptr, nullptr, [](const QString&) { return std::optional<qint64>(); });
            // The coroutine takes what it uses as parameters: a lambda's captures would be gone after its first
            // suspension. Each call is awaited in a statement of its own, as the set-up view awaits them: GCC 12
            // destroys a task chosen by a conditional operator twice, freeing the awaited coroutine's frame while
            // it is suspended.
            download.emplace([models = &*service, disk = row.disk](CancellationToken) {
                return [](WhisperModelService* models, OnDisk disk) -> QCoro::Task<> {
                    if (disk == OnDisk::missing)
                        co_await models->downloadModels();
                    else
                        co_await models->refetchMeetingModel();
                }(models, disk);
            });
            ASSERT_TRUE(test::waitUntil([&] { return MeetingModelHealth::shared().fetching(); }, 30s));
        }
        EXPECT_EQ(run.languageNotice(), row.line + QLatin1Char(' ') + kept)
            << run.languageNotice().value_or(QString()).toStdString();
        expectOneInstruction(run.languageNotice());
        if (download) {
            // The download ends (here refused): the line names the button again.
            host.releaseHeld();
            ASSERT_TRUE(test::waitUntil([&] { return download->isFinished(); }, 30s));
            EXPECT_FALSE(MeetingModelHealth::shared().fetching());
            EXPECT_EQ(run.languageNotice(),
                      (row.disk == OnDisk::missing ? kMissing : kDamaged) + QLatin1Char(' ') + kept);
        }
        run.notePassLostWindows(false);
    }
}
