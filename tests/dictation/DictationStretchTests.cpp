// Recognising a take in stretches while it is recorded: where the take is cut, that the joined text is the text of
// the whole take, and that a failed, discarded or mismatched take never leaves stretch text behind. The takes are
// tone "words" with gaps between them; the recogniser names each word by its pitch, so a cut through a word, a lost
// piece or a piece recognised twice changes the text.
#include "EventLoop.h"
#include "core/Wakeup.h"
#include "dictation/DictationPauseCutter.h"
#include "dictation/DictationStretchRecognizer.h"
#include "speech/SpeechEngines.h"

#include <QPointer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

using namespace vesk;

namespace {

constexpr int rate = 16000;
constexpr qsizetype pieceBytes = 4096;  // the capture's buffer

// One piece of a take: a tone of `hertz` (0: silence) lasting `seconds`.
struct Sound {
    int hertz;
    double seconds;
    double amplitude = 0.3;
};

QByteArray takeOf(const QList<Sound>& sounds)
{
    QByteArray pcm;
    for (const Sound& sound : sounds) {
        const qsizetype samples = qsizetype(std::lround(sound.seconds * rate));
        for (qsizetype i = 0; i < samples; ++i) {
            const double value = sound.hertz == 0 ? 0.0 : sound.amplitude * std::sin(2.0 * std::numbers::pi * sound.hertz * double(i) / rate);
            char bytes[2];
            qToLittleEndian(qint16(std::lround(value * 32767.0)), bytes);
            pcm.append(bytes, 2);
        }
    }
    return pcm;
}

// A word: a run of sound that no 25 ms of quiet interrupts; named by its pitch to the nearest 50 Hz.
QString wordsOf(const QByteArray& pcm)
{
    constexpr qsizetype quietRun = 400;
    const qsizetype count = pcm.size() / 2;
    const auto sample = [&](qsizetype i) { return qFromLittleEndian<qint16>(pcm.constData() + 2 * i); };
    QStringList words;
    qsizetype i = 0;
    while (i < count) {
        while (i < count && std::abs(sample(i)) < 100)
            ++i;
        if (i >= count)
            break;
        const qsizetype begin = i;
        qsizetype lastLoud = i;
        int crossings = 0;
        for (; i < count && i - lastLoud < quietRun; ++i) {
            if (std::abs(sample(i)) >= 100)
                lastLoud = i;
            if (i > begin && (sample(i - 1) < 0) != (sample(i) < 0))
                ++crossings;
        }
        const double seconds = double(lastLoud + 1 - begin) / rate;
        words.append(QStringLiteral("w%1").arg(std::lround(crossings / 2.0 / seconds / 50.0) * 50));
    }
    return words.join(QLatin1Char(' '));
}

// The recogniser of the tests: names the words; each call may be held open until the test releases it.
struct ToneRecogniser {
    int calls = 0;
    int failFirstCalls = 0;
    bool hold = false;
    std::shared_ptr<Wakeup> release = std::make_shared<Wakeup>();

    DictationStretchRecognizer::Recognise function()
    {
        return [this](QByteArray pcm) { return recognise(pcm); };
    }
    QCoro::Task<QString> recognise(QByteArray pcm)
    {
        ++calls;
        const bool fail = calls <= failFirstCalls;
        if (hold) {
            const std::shared_ptr<Wakeup> gate = release;
            if (!gate->hasFired())
                co_await qCoro(gate.get(), &Wakeup::fired);
        }
        if (fail)
            throw std::runtime_error("the recogniser failed");
        const QString text = wordsOf(pcm);
        co_return text;
    }
};

// Plays `pcm` into the recogniser in capture-sized pieces, letting background work run between them.
void play(DictationStretchRecognizer& stretches, quint64 take, const QByteArray& pcm)
{
    for (qsizetype offset = 0; offset < pcm.size(); offset += pieceBytes) {
        stretches.append(take, pcm.mid(offset, pieceBytes));
        test::settle();
    }
}


// Three sentences of tone words with gaps of 0.15 s inside and `pause` between them.
QByteArray threeSentences(double pause)
{
    return takeOf({{0, 0.4}, {400, 0.5}, {0, 0.15}, {600, 0.7}, {0, 0.15}, {800, 1.2}, {0, pause},
                   {500, 0.9}, {0, 0.15}, {700, 1.3}, {0, pause},
                   {900, 0.6}, {0, 0.15}, {450, 1.1}, {0, 0.5}});
}

class DictationStretchTest : public ::testing::Test {
protected:
    void SetUp() override { SpeechEngines::flags().dictationModelLoaded = true; }
    void TearDown() override { SpeechEngines::flags().dictationModelLoaded = false; }

    // Plays three sentences to `held`, whose every call stays open until the test releases it, and closes the take.
    quint64 playToAHeldRecogniser()
    {
        held.hold = true;
        const quint64 take = heldStretches.beginTake();
        play(heldStretches, take, sentences);
        heldStretches.closeTake();
        return take;
    }

    ToneRecogniser held;
    DictationStretchRecognizer heldStretches{held.function()};
    const QByteArray sentences = threeSentences(0.8);
};

}  // namespace

TEST(DictationPauseCutter, CutsOnlyInAPauseAfterEnoughSpeech)
{
    const struct {
        const char* what;
        QList<Sound> take;
        std::optional<double> cutSeconds;
    } cases[] = {
        {"no pause at all", {{400, 6.0}}, std::nullopt},
        {"gaps between words are no pause", {{400, 1.5}, {0, 0.5}, {500, 1.5}, {0, 0.5}, {600, 1.0}}, std::nullopt},
        {"a pause after 2.5 s of speech", {{400, 2.5}, {0, 0.8}, {500, 1.0}}, 2.8},
        {"a pause after too little speech", {{400, 1.0}, {0, 0.8}, {500, 1.0}}, std::nullopt},
        {"the latest of two pauses", {{400, 2.5}, {0, 0.7}, {500, 2.5}, {0, 1.0}, {600, 0.5}}, 6.0},
        {"a pause still going at the end", {{400, 2.5}, {0, 0.6}}, 2.8},
        {"silence alone", {{0, 5.0}}, std::nullopt},
        {"hum below the gate is silence", {{400, 2.5}, {400, 0.8, 0.005}, {500, 1.0}}, 2.8},
    };
    for (const auto& c : cases) {
        DictationPauseCutter cutter;
        const QByteArray pcm = takeOf(c.take);
        // Pieces of an odd size: frames and samples straddle them.
        for (qsizetype offset = 0; offset < pcm.size(); offset += 1001)
            cutter.append(pcm.mid(offset, 1001));
        const std::optional<qsizetype> cut = cutter.cutAfter(0);
        ASSERT_EQ(cut.has_value(), c.cutSeconds.has_value()) << c.what;
        if (cut) {
            EXPECT_EQ(*cut, qsizetype(std::lround(*c.cutSeconds * rate))) << c.what;
        }
    }
    DictationPauseCutter cutter;
    cutter.append(takeOf({{400, 2.5}, {0, 0.8}, {500, 1.5}}));
    EXPECT_FALSE(cutter.cutAfter(qsizetype(2.8 * rate))) << "no pause after the previous cut";
    EXPECT_TRUE(DictationPauseCutter::carriesVoice(takeOf({{0, 1.0}, {400, 0.1}})));
    EXPECT_FALSE(DictationPauseCutter::carriesVoice(takeOf({{0, 1.0}})));
}

TEST_F(DictationStretchTest, TheJoinedStretchesSayWhatTheWholeTakeSays)
{
    const struct {
        const char* what;
        QByteArray take;
        int backgroundStretches;
    } cases[] = {
        {"sentence pauses", threeSentences(0.8), 2},
        {"pauses too short to cut", threeSentences(0.4), 0},
        {"one long sentence", takeOf({{0, 0.3}, {400, 3.0}, {0, 0.2}, {500, 4.0}, {0, 0.3}}), 0},
        {"a long pause before the release", takeOf({{600, 2.5}, {0, 0.2}, {700, 1.0}, {0, 2.0}}), 1},
    };
    for (const auto& c : cases) {
        ToneRecogniser recogniser;
        DictationStretchRecognizer stretches(recogniser.function());
        const QString whole = wordsOf(c.take);
        const quint64 take = stretches.beginTake();
        play(stretches, take, c.take);
        stretches.closeTake();
        EXPECT_EQ(stretches.backgroundStretches(), c.backgroundStretches) << c.what;
        const int callsBeforeRelease = recogniser.calls;
        const QString text = test::runTask(stretches.finish(take, c.take));
        EXPECT_EQ(text, whole) << c.what;
        EXPECT_FALSE(text.isEmpty()) << c.what;
        // After the release at most the last stretch is left: the silent end of a take is not recognised alone.
        EXPECT_LE(recogniser.calls - callsBeforeRelease, 1) << c.what;
    }
}

TEST_F(DictationStretchTest, ASlowRecogniserMakesLongerStretchesNotAQueue)
{
    const quint64 take = playToAHeldRecogniser();
    EXPECT_EQ(held.calls, 1) << "the second pause came while the first stretch was still recognised";
    held.release->fire();
    const QString text = test::runTask(heldStretches.finish(take, sentences));
    EXPECT_EQ(text, wordsOf(sentences));
    EXPECT_EQ(held.calls, 2) << "the first stretch, then everything after it";
}

TEST_F(DictationStretchTest, TheWholeTakeIsRecognisedWhenTheStretchesCannotBeTrusted)
{
    const QByteArray pcm = threeSentences(0.8);
    const struct {
        const char* what;
        int failFirstCalls;
        bool modelLoaded;
        bool otherRecording;
    } cases[] = {
        {"a stretch failed", 1, true, false},
        {"the model was not loaded while the user spoke", 0, false, false},
        {"the recording is not what was watched", 0, true, true},
    };
    for (const auto& c : cases) {
        SpeechEngines::flags().dictationModelLoaded = c.modelLoaded;
        ToneRecogniser recogniser;
        recogniser.failFirstCalls = c.failFirstCalls;
        DictationStretchRecognizer stretches(recogniser.function());
        const quint64 take = stretches.beginTake();
        play(stretches, take, pcm);
        stretches.closeTake();
        QByteArray recording = pcm;
        if (c.otherRecording)
            recording = takeOf({{650, 2.5}, {0, 0.8}}) + pcm.mid(qsizetype(3.3 * rate) * 2);
        const int callsBefore = recogniser.calls;
        const QString text = test::runTask(stretches.finish(take, recording));
        EXPECT_EQ(text, wordsOf(recording)) << c.what;
        EXPECT_EQ(recogniser.calls - callsBefore, 1) << c.what << ": one recognition of the whole take";
    }
}

TEST_F(DictationStretchTest, ADiscardedTakeLeavesNothingForTheNextOne)
{
    ToneRecogniser recogniser;
    recogniser.hold = true;
    DictationStretchRecognizer stretches(recogniser.function());
    const QByteArray first = threeSentences(0.8);
    const quint64 firstTake = stretches.beginTake();
    play(stretches, firstTake, first.left(qsizetype(4.0 * rate) * 2));
    ASSERT_EQ(recogniser.calls, 1) << "a stretch of the first take is being recognised";
    stretches.discard();
    EXPECT_EQ(stretches.backgroundStretches(), 0);

    // The next take begins while the first take's stretch is still being recognised; then that stretch ends.
    const QByteArray second = takeOf({{300, 2.5}, {0, 0.8}, {550, 1.5}, {0, 0.3}});
    const quint64 secondTake = stretches.beginTake();
    play(stretches, firstTake, first);  // late audio of the first take
    EXPECT_EQ(recogniser.calls, 1) << "audio of an earlier take is ignored";
    recogniser.release->fire();
    test::settle();
    recogniser.hold = false;
    play(stretches, secondTake, second);
    stretches.closeTake();
    const QString text = test::runTask(stretches.finish(secondTake, second));
    EXPECT_EQ(text, wordsOf(second));
    EXPECT_EQ(text, QStringLiteral("w300 w550"));
    // Finishing the discarded take recognises its recording whole, with nothing of the second take in it.
    const QString old = test::runTask(stretches.finish(firstTake, first));
    EXPECT_EQ(old, wordsOf(first));
}

TEST(DictationStretchRecognizer, SeamsFollowTheSentence)
{
    const struct {
        QStringList texts;
        QString joined;
    } cases[] = {
        {{QStringLiteral("first we deploy"), QStringLiteral("Then we test")}, QStringLiteral("first we deploy then we test")},
        {{QStringLiteral("We deploy."), QStringLiteral("then we test.")}, QStringLiteral("We deploy. Then we test.")},
        {{QString(), QStringLiteral(" Hello "), QString(), QStringLiteral("I think so")}, QStringLiteral("Hello I think so")},
        {{QStringLiteral("Ship it on"), QStringLiteral("Monday, please")}, QStringLiteral("Ship it on Monday, please")},
        {{QStringLiteral("Is it ready?"), QStringLiteral("Yes")}, QStringLiteral("Is it ready? Yes")},
        // A name the take writes capitalised inside a sentence keeps its capital at a seam.
        {{QStringLiteral("I asked Bob and"), QStringLiteral("Bob said yes")}, QStringLiteral("I asked Bob and Bob said yes")},
        {{QStringLiteral("we met"), QStringLiteral("Anna, who works with Anna")},
         QStringLiteral("we met Anna, who works with Anna")},
        {{QStringLiteral("   ")}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationStretchRecognizer::joined(c.texts), c.joined) << c.texts.join(QLatin1Char('|')).toStdString();
}

// The release waits for the stretch still being recognised; a reset meanwhile ends the wait with no text and starts
// nothing more on the recogniser.
TEST_F(DictationStretchTest, ATakeDiscardedDuringTheReleaseStartsNothingMore)
{
    const quint64 take = playToAHeldRecogniser();
    ASSERT_EQ(held.calls, 1);
    std::optional<QString> text;
    auto release = [](DictationStretchRecognizer* s, quint64 t, QByteArray p, std::optional<QString>* out) -> QCoro::Task<> {
        QString result = co_await s->finish(t, p);
        *out = result;
    }(&heldStretches, take, sentences, &text);
    test::settle();
    EXPECT_FALSE(text.has_value()) << "the release waits for the stretch";
    heldStretches.discard();
    held.release->fire();
    ASSERT_TRUE(test::waitUntil([&] { return text.has_value(); }));
    EXPECT_EQ(*text, QString());
    EXPECT_EQ(held.calls, 1);
}
