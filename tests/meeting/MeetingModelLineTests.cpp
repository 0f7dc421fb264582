// What a meeting recognised as English against its language says of the meeting model after the program started
// again, and after the model's files were put back by hand: the model as the start's check and warm-up found it,
// and the button that mends it or "Retry transcription".
#include "EventLoop.h"
#include "MeetingAudioFixtures.h"
#include "QtPrinters.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "meeting/AudioAwaitingLanguage.h"
#include "meeting/KeptMeetingLanguage.h"
#include "meeting/MeetingID.h"
#include "meeting/MeetingRun.h"
#include "meeting/TranscriptPersistence.h"
#include "speech/MeetingModelHealth.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QString smallVariant = QStringLiteral("small.en");
const QString largeVariant = QLatin1String(ModelPaths::meetingVariant);

const QString kMissing = QStringLiteral(
    "This meeting is in Chinese, but the meeting model is missing, so this meeting is recognised as English. Download "
    "it with “Download missing models” in Settings → Transcription language.");
const QString kDamaged = QStringLiteral(
    "This meeting is in Chinese, but the meeting model's files are damaged, so this meeting is recognised as English. "
    "Fetch a new copy with “Download the meeting model again” in Settings → Transcription language.");
const QString kCouldNotLoad = QStringLiteral(
    "This meeting is in Chinese, but the meeting model could not load, so this meeting is recognised as English. "
    "Settings → Transcription language says why.");
const QString kInPlace = QStringLiteral(
    "This meeting is in Chinese, but the meeting model was missing or could not load when it was recognised, so this "
    "meeting is recognised as English. The meeting model is in place now: press “Retry transcription”.");
const QString kNothingKnown = QStringLiteral(
    "This meeting is in Chinese, but the meeting model was missing or could not load when it was recognised, so this "
    "meeting is recognised as English.");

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
    const QString kept = AudioAwaitingLanguage::keptSentence(recordedAt);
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
        EXPECT_TRUE(MeetingModelHealth::shared().mayLoad());
        if (row.weights.isEmpty())
            continue;
        EXPECT_FALSE(MeetingModelHealth::shared().failure());
        // Still damaged at the next load: the line says so again.
        EXPECT_ANY_THROW(test::runTask(SpeechEngines::ensureMeetingModelLoaded()));
        EXPECT_EQ(run.languageNotice(), kDamaged + QLatin1Char(' ') + kept);
    }
}
