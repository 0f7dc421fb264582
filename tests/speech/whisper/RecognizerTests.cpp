#include "EventLoop.h"
#include "TinyWhisperCheckpoint.h"
#include "WhisperTestAudio.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/WhisperEncoder.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperRecognizer.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

using namespace vesk;
using vesk::test::TinyWhisperCheckpoint;

namespace {

// One small random model for every test here; writing it is the slow part.
class RecognizerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        test::TinyWhisperShape shape;
        shape.multilingual = true;
        s_folder = TinyWhisperCheckpoint(shape).writeVariant(s_dir->filePath("checkpoint"),
                                                           s_dir->filePath("base/models/openai/whisper"), "tiny_9MB");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    std::shared_ptr<SpeechRecognizer> create(std::optional<QString> folder, int threads = 2)
    {
        RecognizerConfiguration configuration;
        configuration.modelVariant = "tiny";
        configuration.downloadBase = s_dir->filePath("base");
        configuration.modelFolder = folder;
        configuration.threadCount = threads;
        configuration.computeOptions.audioEncoderCompute = ComputeUnit::cpuAndNeuralEngine;
        WhisperRecognizerFactory factory;
        return test::runTask(factory.create(configuration));
    }

    static QList<RecognitionResult> transcribe(SpeechRecognizer& recognizer, const QVector<float>& audio, RecognitionOptions options)
    {
        return test::runTask(recognizer.transcribe(audio, options));
    }

    static RecognitionOptions options()
    {
        RecognitionOptions o;
        o.sampleLength = 12;
        o.temperatureFallbackCount = 1;
        return o;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_folder;
};

}  // namespace

TEST_F(RecognizerTest, SameAudioAndWeightsGiveTheSameResult)
{
    const auto recognizer = create(s_folder);
    const auto audio = test::testAudio(16000 * 3);
    const auto first = transcribe(*recognizer, audio, options());
    const auto second = transcribe(*recognizer, audio, options());
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_FALSE(first[0].text.isEmpty());
    EXPECT_EQ(first[0].text, second[0].text);
    EXPECT_EQ(first[0].avgLogProb, second[0].avgLogProb);
    EXPECT_EQ(first[0].noSpeechProb, second[0].noSpeechProb);
    EXPECT_EQ(first[0].language, "en");
    EXPECT_LT(first[0].avgLogProb, 0.0f);
    EXPECT_GT(first[0].noSpeechProb, 0.0f);
}

TEST_F(RecognizerTest, FindsTheVariantBelowTheDownloadBaseWhenNoFolderIsGiven)
{
    const auto recognizer = create(std::nullopt);
    ASSERT_NE(recognizer, nullptr);
    EXPECT_EQ(static_cast<WhisperRecognizer&>(*recognizer).model().folder(), s_folder);
    EXPECT_EQ(static_cast<WhisperRecognizer&>(*recognizer).threadCount(), 2);
}

TEST_F(RecognizerTest, AudioLongerThanAWindowGivesOneResultPerWindow)
{
    const auto recognizer = create(s_folder);
    auto o = options();
    o.sampleLength = 2;
    struct Case {
        std::int64_t samples;
        int results;
    };
    // A remainder under 100 ms after a full window is dropped; an empty recording is still one window.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{480000, 1}, Case{480001, 1}, Case{480000 + 1599, 1},
                          Case{480000 + 1600, 2}, Case{960000 + 1599, 2}, Case{960000 + 1600, 3}, Case{16000 * 61, 3}})
        EXPECT_EQ(transcribe(*recognizer, test::testAudio(c.samples), o).size(), c.results) << c.samples;
}

TEST_F(RecognizerTest, ReducedContextChangesOnlyHowMuchIsEncoded)
{
    const auto recognizer = create(s_folder);
    auto o = options();
    const auto chunk = test::testAudio(16000 * 4);
    o.reducedEncoderContext = true;
    const auto reduced = transcribe(*recognizer, chunk, o);
    o.reducedEncoderContext = false;
    const auto full = transcribe(*recognizer, chunk, o);
    ASSERT_EQ(reduced.size(), 1);
    ASSERT_EQ(full.size(), 1);
    // The decoder attends to 256 positions instead of 1500, so the figures of the two runs differ.
    EXPECT_NE(reduced[0].noSpeechProb, full[0].noSpeechProb);
}

TEST_F(RecognizerTest, TokenizerEncodesPromptText)
{
    const auto recognizer = create(s_folder);
    ASSERT_NE(recognizer->tokenizer(), nullptr);
    const TinyWhisperCheckpoint checkpoint;
    EXPECT_EQ(recognizer->tokenizer()->encode(" the cat"), (QList<int>{checkpoint.id("Ġthe"), checkpoint.id("Ġcat")}));
}

TEST_F(RecognizerTest, TranscriptionErrorsReachTheAwaitingCaller)
{
    const auto recognizer = create(s_folder);
    auto o = options();
    o.language = "xx";
    try {
        transcribe(*recognizer, test::testAudio(1600), o);
        FAIL();
    } catch (const WhisperRecognitionError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("The speech model does not know the language \"xx\"."));
    }
}

TEST_F(RecognizerTest, CreationWithoutAnInstalledModelFails)
{
    RecognizerConfiguration configuration;
    configuration.modelVariant = "small.en";
    configuration.downloadBase = s_dir->filePath("base");
    WhisperRecognizerFactory factory;
    EXPECT_THROW(test::runTask(factory.create(configuration)), WhisperModelError);
    configuration.modelFolder = s_dir->filePath("nowhere");
    EXPECT_THROW(test::runTask(factory.create(configuration)), WhisperModelError);
}

TEST(WhisperRecognizerFactory, MapsVariantsToTheirPublicCheckpoints)
{
    EXPECT_EQ(WhisperRecognizerFactory::checkpointRepository("small.en"), "openai/whisper-small.en");
    EXPECT_EQ(WhisperRecognizerFactory::checkpointRepository("large-v3-v20240930_turbo"), "openai/whisper-large-v3-turbo");
}

TEST(WhisperRecognizerFactory, FindsOnlyFoldersNamedForTheVariant)
{
    QTemporaryDir dir;
    for (const char* path : {"a/openai_whisper-small.en2", "a/openai_whisper-small", "b/.openai_whisper-small.en.partial-1/openai_whisper-small.en",
                             "c/d/openai_whisper-small.en_217MB"})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(path)));
    EXPECT_EQ(WhisperRecognizerFactory::findVariantFolder(dir.path(), "small.en"), dir.filePath("c/d/openai_whisper-small.en_217MB"));
    EXPECT_EQ(WhisperRecognizerFactory::findVariantFolder(dir.path(), "tiny"), QString());
}

TEST_F(RecognizerTest, RecognisersTranscribingAtOnceGiveWhatEachGivesAlone)
{
    // Two recognisers of one thread count share their threads and take turns; neither may disturb the other.
    const auto first = create(s_folder);
    const auto second = create(s_folder);
    const auto me = test::testAudio(16000 * 5, 1);
    const auto them = test::testAudio(16000 * 7, 2);
    const auto alone = transcribe(*first, me, options());
    const auto aloneOther = transcribe(*second, them, options());
    auto together = first->transcribe(me, options());
    auto togetherOther = second->transcribe(them, options());
    const auto both = test::runTask(std::move(together));
    const auto bothOther = test::runTask(std::move(togetherOther));
    ASSERT_EQ(both.size(), 1);
    ASSERT_EQ(bothOther.size(), 1);
    EXPECT_EQ(both[0].text, alone[0].text);
    EXPECT_EQ(both[0].avgLogProb, alone[0].avgLogProb);
    EXPECT_EQ(bothOther[0].text, aloneOther[0].text);
    EXPECT_EQ(bothOther[0].avgLogProb, aloneOther[0].avgLogProb);
}

// A caller that no longer wants a result gives the call up: the recogniser asks before the window, before each of
// the encoder's layers and before each decoding step, on its own thread, and ends the call at the first "yes",
// asking nothing more; what it leaves behind does not change the next call's result.
TEST_F(RecognizerTest, AnAbandonedCallEndsAtTheNextLayerOrStepOnTheRecognisersThread)
{
    const auto recognizer = create(s_folder);
    const auto audio = test::testAudio(16000 * 3);
    const auto wanted = transcribe(*recognizer, audio, options());
    ASSERT_EQ(wanted.size(), 1);

    struct Questions {
        std::atomic<int> asked{0};
        std::atomic<bool> askedOnTheCallersThread{false};
        std::stop_source stop;
    };
    // Counts the questions of the calls that follow and requests the stop as the `answerYesAt`-th is asked; the
    // call's options carry the stop. Every call after `quiet` is left uncounted.
    const QThread* const caller = QThread::currentThread();
    const auto askWith = [caller](const std::shared_ptr<Questions>& questions, int answerYesAt) {
        WhisperRecognitionAbandoned::setQuestionHook([caller, questions, answerYesAt] {
            if (QThread::currentThread() == caller)
                questions->askedOnTheCallersThread = true;
            if (++questions->asked == answerYesAt)
                questions->stop.request_stop();
        });
        auto o = options();
        o.stop = questions->stop.get_token();
        return o;
    };
    const auto quiet = [] { WhisperRecognitionAbandoned::setQuestionHook({}); };
    struct Quieted {
        std::function<void()> quiet;
        ~Quieted() { quiet(); }
    } const quietAtTheEnd{quiet};
    // The tiny model has two encoder layers: asked first before the window, then before each layer, then before
    // each step.
    const auto unanswered = std::make_shared<Questions>();
    const auto asking = askWith(unanswered, std::numeric_limits<int>::max());
    EXPECT_EQ(transcribe(*recognizer, audio, asking)[0].text, wanted[0].text);
    quiet();
    EXPECT_GE(unanswered->asked.load(), 5) << "the window, two layers and at least two steps";
    EXPECT_FALSE(unanswered->askedOnTheCallersThread.load());

    const struct {
        const char* where;
        int answerYesAt;
    } cases[] = {{"before the window", 1}, {"before the first layer", 2}, {"between the encoder's layers", 3},
                 {"between decoding steps", 5}};
    for (const auto& c : cases) {
        const auto questions = std::make_shared<Questions>();
        const auto o = askWith(questions, c.answerYesAt);
        EXPECT_THROW(transcribe(*recognizer, audio, o), WhisperRecognitionAbandoned) << c.where;
        quiet();
        EXPECT_EQ(questions->asked.load(), c.answerYesAt) << c.where << ": nothing was asked after the yes";
        EXPECT_FALSE(questions->askedOnTheCallersThread.load()) << c.where;
        const auto after = transcribe(*recognizer, audio, options());
        ASSERT_EQ(after.size(), 1) << c.where;
        EXPECT_EQ(after[0].text, wanted[0].text) << c.where;
        EXPECT_EQ(after[0].avgLogProb, wanted[0].avgLogProb) << c.where;
    }
}

// The encoder asks before each of its layers, so a full window is given up within a layer's time; an encoding given
// up leaves its working arrays in a state the next encoding overwrites entirely.
TEST_F(RecognizerTest, TheEncoderIsAskedBeforeEachLayer)
{
    const auto model = WhisperModel::load(s_folder);
    ComputePool pool(2);
    const int frames = 2 * model->dimensions().audioContext;
    std::vector<float> features(static_cast<std::size_t>(frames) * model->dimensions().melBins);
    for (std::size_t i = 0; i < features.size(); ++i)
        features[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
    const std::vector<float> wanted = WhisperEncoder::encode(*model, pool, features, frames);
    const int layers = static_cast<int>(model->encoder().layers.size());
    ASSERT_GE(layers, 2);

    // Counts the questions and requests the stop as the `answerYesAt`-th is asked.
    int asked = 0;
    int answerYesAt = 0;
    std::stop_source stop;
    WhisperRecognitionAbandoned::setQuestionHook([&] {
        if (++asked == answerYesAt)
            stop.request_stop();
    });
    struct Quieted {
        ~Quieted() { WhisperRecognitionAbandoned::setQuestionHook({}); }
    } const quietAtTheEnd;
    WhisperEncoder::Workspace workspace;
    WhisperEncoder::encode(*model, pool, features, frames, workspace, stop.get_token());
    EXPECT_EQ(asked, layers) << "once before each layer";
    EXPECT_EQ(workspace.states, wanted);

    for (answerYesAt = 1; answerYesAt <= layers; ++answerYesAt) {
        asked = 0;
        stop = std::stop_source();
        EXPECT_THROW(WhisperEncoder::encode(*model, pool, features, frames, workspace, stop.get_token()),
                     WhisperRecognitionAbandoned)
            << answerYesAt;
        EXPECT_EQ(asked, answerYesAt) << "nothing was asked after the yes";
        EXPECT_EQ(WhisperEncoder::encode(*model, pool, features, frames, workspace), wanted) << answerYesAt;
    }
}
