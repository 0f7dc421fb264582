// The engine on synthesized conversations with known turns: it must find how many people speak and who speaks
// when, within the usual error measure.
#include "MeetingVoices.h"
#include "SpeechFixtures.h"
#include "speech/diarization/DiarizationEngine.h"
#include "speech/speakers/SpeakerDiarizationService.h"

#include "core/Error.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

const QString kModelFolder = QStringLiteral(VESK_TEST_SPEAKER_MODEL_SOURCE "/vesk/speaker-diarization/main");
constexpr double kMaximumErrorRate = 0.15;

// Conversations are synthesized once per program: espeak-ng and sox run a few dozen times.
class Conversations : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        try {
            s_synthesizer = std::make_unique<SpeechSynthesizer>();
            const QStringList s = meetingSentences();
            const QList<Voice> two = {{"en+m3", 30}, {"en+f2", 70}};
            s_twoSpeakers = s_synthesizer->conversation(two, {{0, s[0]}, {1, s[1], 0.7}, {0, s[2], 0.9}, {1, s[3], 0.6},
                                                              {0, s[4], 0.8}, {1, s[5], 0.7}});
            const QList<Voice> three = {{"en-us+m1", 45}, {"en+f4", 60}, {"en+klatt", 40}};
            s_threeSpeakers = s_synthesizer->conversation(three, {{0, s[6]}, {1, s[7], 0.8}, {2, s[8], 0.6}, {0, s[9], 0.9},
                                                                  {2, s[10], 0.7}, {1, s[11], 0.8}, {0, s[0], 0.6}});
            s_oneSpeaker = s_synthesizer->conversation({{"en+m7", 40}}, {{0, s[3]}, {0, s[5], 0.9}, {0, s[8], 0.7}, {0, s[10], 0.8}});
        } catch (const std::exception& error) {
            s_failure = QString::fromStdString(error.what());
        }
    }

    void SetUp() override
    {
        // Without the speech tools there is nothing to measure: that is a failure, not a skip.
        ASSERT_TRUE(s_failure.isEmpty()) << "espeak-ng or sox could not make the test speech: " << s_failure.toStdString();
        m_engine = std::make_unique<DiarizationEngine>(DiarizationModel::load(kModelFolder), 4);
    }

    static void expectRecovered(const DiarizationEngine& engine, const Conversation& conversation, int speakers)
    {
        const DiarizationResult result = engine.diarize(conversation.samples, DiarizationOptions{});
        EXPECT_EQ(result.speakerCount, speakers);
        const ErrorRate error = diarizationErrorRate(conversation.reference, result, conversation.duration());
        EXPECT_GT(error.speech, conversation.duration() * 0.5);
        EXPECT_LT(error.rate(), kMaximumErrorRate) << "missed " << error.missed << " s, false alarm " << error.falseAlarm
                                                   << " s, confused " << error.confusion << " s of " << error.speech << " s";
    }

    std::unique_ptr<DiarizationEngine> m_engine;
    static inline std::unique_ptr<SpeechSynthesizer> s_synthesizer;
    static inline Conversation s_twoSpeakers, s_threeSpeakers, s_oneSpeaker;
    static inline QString s_failure;
};

// The system audio of a live meeting test as finishing reads it back from the saved file: silent while the local
// speaker talks, then the remote clips, each followed by the pause the test leaves, at 16 kHz.
struct SavedSystemAudio {
    QVector<float> samples;
    QList<std::pair<double, double>> clips;  // seconds
};

SavedSystemAudio savedSystemAudio(const QList<ClipVoice>& remotes)
{
    constexpr int rate = 16000;
    const auto pause = static_cast<qsizetype>(rate * pauseAfterClip.count() / 1000);
    QTemporaryDir folder;
    QString error;
    SavedSystemAudio out;
    const std::optional<SpokenClip> local = speakClip(folder.path(), QStringLiteral("me"), meVoice, error);
    if (!local)
        throw std::runtime_error(error.toStdString());
    out.samples.fill(0.0f, local->samples.size() + pause);
    for (const ClipVoice& voice : remotes) {
        const std::optional<SpokenClip> clip = speakClip(folder.path(), QString::number(out.clips.size()), voice, error);
        if (!clip)
            throw std::runtime_error(error.toStdString());
        const double start = double(out.samples.size()) / rate;
        out.samples += clip->samples;
        out.clips.append({start, double(out.samples.size()) / rate});
        out.samples.resize(out.samples.size() + pause, 0.0f);
    }
    return out;
}

QSet<qint64> speakersWithin(const DiarizationResult& result, std::pair<double, double> clip)
{
    QSet<qint64> speakers;
    for (const DiarizedSegment& segment : result.segments)
        if (segment.start < clip.second && segment.end > clip.first)
            for (qint64 speaker : segment.speakers)
                speakers.insert(speaker);
    return speakers;
}

}  // namespace

TEST_F(Conversations, TwoSpeakersAreToldApart)
{
    expectRecovered(*m_engine, s_twoSpeakers, 2);
}

TEST_F(Conversations, ThreeSpeakersAreToldApart)
{
    expectRecovered(*m_engine, s_threeSpeakers, 3);
}

TEST_F(Conversations, OneSpeakerStaysOne)
{
    expectRecovered(*m_engine, s_oneSpeaker, 1);
}

TEST_F(Conversations, SpeakersAreNumberedInOrderOfFirstSpeech)
{
    const DiarizationResult result = m_engine->diarize(s_threeSpeakers.samples, DiarizationOptions{});
    QList<qint64> order;
    for (const DiarizedSegment& segment : result.segments) {
        ASSERT_EQ(segment.speakers.size(), 1);
        if (!order.contains(segment.speakers.first()))
            order.append(segment.speakers.first());
    }
    EXPECT_EQ(order, (QList<qint64>{0, 1, 2}));
}

TEST_F(Conversations, AGivenSpeakerCountOverridesTheThreshold)
{
    DiarizationOptions options;
    options.speakerCount = 2;
    EXPECT_EQ(m_engine->diarize(s_threeSpeakers.samples, options).speakerCount, 2);
    options.speakerCount = 1;
    EXPECT_EQ(m_engine->diarize(s_twoSpeakers.samples, options).speakerCount, 1);
}

TEST_F(Conversations, ExclusiveResultsNeverOverlapWhileRawOnesKeepTheirPadding)
{
    DiarizationOptions options;
    const DiarizationResult exclusive = m_engine->diarize(s_twoSpeakers.samples, options);
    for (qsizetype i = 1; i < exclusive.segments.size(); ++i)
        EXPECT_LE(exclusive.segments[i - 1].end, exclusive.segments[i].start);

    options.exclusiveReconciliation = false;
    const DiarizationResult raw = m_engine->diarize(s_twoSpeakers.samples, options);
    EXPECT_EQ(raw.speakerCount, exclusive.speakerCount);
    // Both describe the same speech; the raw segments are never shorter than their exclusive counterparts.
    double rawTotal = 0, exclusiveTotal = 0;
    for (const DiarizedSegment& s : raw.segments)
        rawTotal += s.end - s.start;
    for (const DiarizedSegment& s : exclusive.segments)
        exclusiveTotal += s.end - s.start;
    EXPECT_GE(rawTotal, exclusiveTotal);
}

TEST_F(Conversations, ProgressRunsFromZeroToOne)
{
    QList<double> reported;
    m_engine->diarize(s_oneSpeaker.samples, DiarizationOptions{}, [&](double f) { reported.append(f); });
    ASSERT_GE(reported.size(), 2);
    EXPECT_EQ(reported.first(), 0.0);
    EXPECT_EQ(reported.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

TEST_F(Conversations, ACancelledCallThrows)
{
    auto flag = std::make_shared<std::atomic_bool>(true);
    EXPECT_THROW(m_engine->diarize(s_twoSpeakers.samples, DiarizationOptions{}, {}, flag), CancelledError);
}

// The remote participants of the live meeting test, diarized from one window of the saved system audio as finishing
// does: two different voices, each a few seconds long, are two speakers, and one voice saying both texts is one.
TEST(DiarizationEngine, TheLiveMeetingsRemoteVoicesAreToldApartInOneWindow)
{
    const DiarizationEngine engine(DiarizationModel::load(kModelFolder), 2);
    const ClipVoice secondTextInFirstVoice{secondRemote.text, firstRemote.voice, firstRemote.pitch, firstRemote.line};
    const struct {
        const char* name;
        QList<ClipVoice> remotes;
        int speakers;
    } cases[] = {
        {"two voices", {firstRemote, secondRemote}, 2},
        {"one voice", {firstRemote, secondTextInFirstVoice}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SavedSystemAudio audio = savedSystemAudio(c.remotes);
        const DiarizationResult result = engine.diarize(audio.samples, SpeakerDiarizationService::inferenceOptions());
        EXPECT_EQ(result.speakerCount, c.speakers);
        QSet<qint64> all;
        for (const auto& clip : audio.clips) {
            // Each clip is wholly one speaker's.
            const QSet<qint64> speakers = speakersWithin(result, clip);
            EXPECT_EQ(speakers.size(), 1) << "clip at " << clip.first << " s";
            all += speakers;
        }
        EXPECT_EQ(all.size(), c.speakers);
    }
}

TEST(DiarizationEngine, SilenceAndEmptyBuffersHoldNoSpeaker)
{
    const DiarizationEngine engine(DiarizationModel::load(kModelFolder), 2);
    for (qsizetype length : {qsizetype(0), qsizetype(100), qsizetype(16000 * 5)}) {
        const DiarizationResult result = engine.diarize(QVector<float>(length, 0.0f), DiarizationOptions{});
        EXPECT_EQ(result.speakerCount, 0) << length;
        EXPECT_TRUE(result.segments.isEmpty()) << length;
    }
}

TEST(DiarizationEngine, ReportsTheFolderItWasLoadedFrom)
{
    const DiarizationEngine engine(DiarizationModel::load(kModelFolder), 1);
    EXPECT_EQ(engine.modelFolder(), kModelFolder);
}

TEST(EvaluationVoices, AreHeldOutOfTheProjectorsTrainingAndConversationsUseNoOther)
{
    const QStringList training = trainingVoiceNames();
    const QStringList heldOut = heldOutVoiceNames();
    EXPECT_GE(training.size(), 10);
    EXPECT_GE(heldOut.size(), 3);
    for (const QString& voice : heldOut)
        EXPECT_FALSE(training.contains(voice)) << voice.toStdString();
    // A conversation, the only evaluation material, refuses a voice the projector was derived from before it
    // runs any tool.
    SpeechSynthesizer synthesizer;
    EXPECT_THROW(synthesizer.conversation({{training.first(), 50}}, {{0, QStringLiteral("Hello.")}}), std::runtime_error);
}
