#include "EventLoop.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "TinyWhisperCheckpoint.h"
#include "WrappedWhisperFactory.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "speech/MeetingModelHealth.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/models/ModelPaths.h"
#include "speech/whisper/WhisperRecognizer.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace vesk;

namespace {

QByteArray toneBurstPcm(int samples)
{
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const qint16 v = qint16(std::lround(8000.0 * std::sin(2 * M_PI * 220.0 * i / 16000.0)));
        pcm.append(char(v & 0xff));
        pcm.append(char((v >> 8) & 0xff));
    }
    return pcm;
}

// One call of the real recogniser: what it was given and what it answered.
struct RecordedRecognition {
    QVector<float> samples;
    RecognitionOptions options;
    QList<RecognitionResult> results;
};

// The real recogniser, recording every call.
class RecordingRecognizer final : public SpeechRecognizer {
public:
    RecordingRecognizer(std::shared_ptr<WhisperRecognizer> real, std::shared_ptr<QList<RecordedRecognition>> calls)
        : m_real(std::move(real)), m_calls(std::move(calls))
    {
    }

    QCoro::Task<QList<RecognitionResult>> transcribe(QVector<float> samples, RecognitionOptions options) override
    {
        auto running = m_real->transcribe(samples, options);
        const QList<RecognitionResult> results = co_await running;
        m_calls->append({std::move(samples), std::move(options), results});
        co_return results;
    }

    const SpeechTokenizer* tokenizer() const override { return m_real->tokenizer(); }

private:
    std::shared_ptr<WhisperRecognizer> m_real;
    std::shared_ptr<QList<RecordedRecognition>> m_calls;
};

}  // namespace

// A live stream over the real recogniser on a tiny random model: each chunk the processor cuts reaches the encoder
// in the fitted context. What the recogniser answered is what the fitted context gives for that chunk, and not
// what the full window gives (a random model hears the difference in its figures).
TEST(RealRecognizer, LiveChunksAreEncodedInTheFittedContext)
{
    test::TestHome home;
    QTemporaryDir scratch;
    const test::TinyWhisperCheckpoint checkpoint;
    const QString folder = checkpoint.writeVariant(scratch.filePath(QStringLiteral("checkpoint")), scratch.filePath(QStringLiteral("models")),
                                                   QLatin1String(ModelPaths::dictationVariant));
    auto calls = std::make_shared<QList<RecordedRecognition>>();
    std::shared_ptr<WhisperRecognizer> real;
    auto factory = std::make_shared<test::WrappedWhisperFactory>([&](std::shared_ptr<WhisperRecognizer> made) {
        real = made;
        return std::make_shared<RecordingRecognizer>(std::move(made), calls);
    });
    WhisperTranscriptionEngine engine(QLatin1String(ModelPaths::dictationVariant), true,
                                      [folder]() -> QCoro::Task<std::optional<QString>> { co_return folder; }, factory);
    test::runTask(engine.load());
    ASSERT_NE(real, nullptr);

    // Four seconds of tone: a forced chunk at three seconds, the rest when the stream finishes.
    WhisperStreamProcessor processor(
        WhisperStreamProcessor::Configuration::forStream(QStringLiteral("Me"), engine, WhisperStreamProcessor::Preset::small()), {},
        [](const QString&) {});
    processor.feed(toneBurstPcm(4 * 16000));
    test::runTask(processor.finish());

    ASSERT_EQ(calls->size(), 2);
    for (const RecordedRecognition& call : *calls) {
        ASSERT_TRUE(call.options.reducedEncoderContext);
        ASSERT_EQ(call.results.size(), 1);
        const float answered = call.results[0].noSpeechProb;
        const float fitted = real->transcribeHere(call.samples, call.options).value(0).noSpeechProb;
        RecognitionOptions fullWindow = call.options;
        fullWindow.reducedEncoderContext = false;
        const float full = real->transcribeHere(call.samples, fullWindow).value(0).noSpeechProb;
        EXPECT_FLOAT_EQ(answered, fitted) << call.samples.size();
        EXPECT_GT(std::abs(answered - full), 1e-4f) << call.samples.size();
    }
}

// The shared engines over the real recogniser, on a tiny random model laid out where a download puts it. The
// model's decoder is fixed to end every text at once, so what is checked is the way from the installed folder
// through loading and the windows of long audio to the recogniser and back.
TEST(RealRecognizer, DictationAndLongAudioThroughTheSharedEngines)
{
    test::TestHome home;
    QTemporaryDir scratch;
    const test::TinyWhisperCheckpoint checkpoint;
    const QString folder = checkpoint.writeVariantEndingAtOnce(
        scratch.filePath(QStringLiteral("checkpoint")), ModelPaths::speechRepositoryFolder(), QLatin1String(ModelPaths::dictationVariant));
    SpeechEngines::install({std::make_shared<WhisperRecognizerFactory>(), nullptr, [] { return std::optional<qint64>(); }});

    ASSERT_TRUE(SpeechEngines::isDictationModelInstalled());
    test::runTask(SpeechEngines::ensureDictationModelLoaded());
    EXPECT_TRUE(SpeechEngines::dictationEngine().isLoaded());
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::dictationWhisperModelFolder), folder);

    EXPECT_EQ(test::runTask(SpeechEngines::transcribeDictationPCM(toneBurstPcm(16000))), QString());
    // 26 s: two overlapping windows.
    QVector<float> longAudio(26 * 16000, 0.01f);
    EXPECT_EQ(test::runTask(SpeechEngines::dictationEngine().transcribe(longAudio, false)), QString());
    SpeechEngines::install({});
}

// A meeting in Chinese or Japanese on the real recogniser over a tiny multilingual model: the meeting's language is
// what the recogniser is told and what it reports, whatever Settings say.
TEST(RealRecognizer, AMeetingsOwnLanguageReachesTheMultilingualModel)
{
    test::TestHome home;
    QTemporaryDir scratch;
    test::TinyWhisperShape multilingual;
    multilingual.multilingual = true;
    const test::TinyWhisperCheckpoint checkpoint(multilingual);
    const QString folder = checkpoint.writeVariant(scratch.filePath(QStringLiteral("checkpoint")), scratch.filePath(QStringLiteral("models")),
                                                   QLatin1String(ModelPaths::meetingVariant));
    auto calls = std::make_shared<QList<RecordedRecognition>>();
    auto factory = std::make_shared<test::WrappedWhisperFactory>([&](std::shared_ptr<WhisperRecognizer> made) {
        return std::make_shared<RecordingRecognizer>(std::move(made), calls);
    });
    WhisperTranscriptionEngine engine(QLatin1String(ModelPaths::meetingVariant), true,
                                      [folder]() -> QCoro::Task<std::optional<QString>> { co_return folder; }, factory);
    test::runTask(engine.load());
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QStringLiteral("fr"));
    const QVector<float> speech = WhisperStreamProcessor::pcm16ToFloatSamples(toneBurstPcm(2 * 16000));
    for (const TranscriptionSpeechLanguage language : {TranscriptionSpeechLanguage::chinese, TranscriptionSpeechLanguage::japanese}) {
        const qsizetype before = calls->size();
        test::runTask(engine.recognise(speech, false, std::nullopt, WhisperTranscriptionEngine::EncoderContext::fullWindow,
                                       {}, MeetingLanguage(language, EnglishSpellingPreference::american)));
        ASSERT_EQ(calls->size(), before + 1);
        EXPECT_EQ(calls->constLast().options.language, language.rawValue());
        ASSERT_FALSE(calls->constLast().results.isEmpty());
        EXPECT_EQ(calls->constLast().results.constFirst().language, language.rawValue());
    }
    SettingsStore::remove(SettingsKeys::transcriptionSpeechLanguage);
}

// A meeting model whose weights file was cut short (a download that stopped, a full disk) fails to load on the real
// recogniser: the meeting falls back to the small model, and the failure is known as damaged files, which a new
// copy mends, not as a model that could not load for another cause.
TEST(RealRecognizer, ATruncatedMeetingModelIsKnownAsDamaged)
{
    test::TestHome home;
    QTemporaryDir scratch;
    test::TinyWhisperShape multilingual;
    multilingual.multilingual = true;
    const QString meeting = test::TinyWhisperCheckpoint(multilingual).writeVariant(
        scratch.filePath(QStringLiteral("meeting")), ModelPaths::speechRepositoryFolder(),
        QLatin1String(ModelPaths::meetingVariant));
    test::TinyWhisperCheckpoint().writeVariantEndingAtOnce(scratch.filePath(QStringLiteral("small")),
                                                           ModelPaths::speechRepositoryFolder(),
                                                           QLatin1String(ModelPaths::dictationVariant));
    QFile weights(meeting + QStringLiteral("/AudioEncoder.mlmodelc/model.safetensors"));
    ASSERT_TRUE(weights.exists());
    ASSERT_TRUE(weights.resize(weights.size() / 2));
    SpeechEngines::install({std::make_shared<WhisperRecognizerFactory>(), nullptr, [] { return std::optional<qint64>(); }});

    const MeetingLanguage chinese(TranscriptionSpeechLanguage::chinese, EnglishSpellingPreference::american);
    EXPECT_EQ(test::runTask(SpeechEngines::prepareForMeetingCapture(chinese)), MeetingModel::smallEnglish);
    const std::optional<MeetingModelHealth::Failure> failure = MeetingModelHealth::shared().failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause, MeetingModelHealth::Cause::damaged) << failure->description.toStdString();
    EXPECT_TRUE(failure->description.contains(QStringLiteral("truncated"))) << failure->description.toStdString();
    SpeechEngines::install({});
}
