// Recognising a take in stretches while it is recorded: where the take is cut (only where a stretch spares the
// release a window), that the joined text is the text of the whole take, that the release gives up a stretch it
// would wait for longer than recognising it again costs, and that a failed, discarded or mismatched take never
// leaves stretch text behind. The takes are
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
#include <vector>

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

// The recogniser of the tests: names the words; each call made while `hold` is set stays open until the test
// releases it. Every call's piece and stop token are kept.
struct ToneRecogniser {
    int calls = 0;
    int failFirstCalls = 0;
    bool hold = false;
    std::shared_ptr<Wakeup> release = std::make_shared<Wakeup>();
    QList<qsizetype> pieceSamples;
    std::vector<std::stop_token> stops;

    DictationStretchRecognizer::Recognise function()
    {
        return [this](QByteArray pcm, std::stop_token stop) { return recognise(pcm, stop); };
    }
    QCoro::Task<QString> recognise(QByteArray pcm, std::stop_token stop)
    {
        ++calls;
        pieceSamples.append(pcm.size() / 2);
        stops.push_back(stop);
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

// Sentences of two tone words (1.2 s and 1.4 s, 0.15 s apart) with sentence pauses of 0.8 s between them, until
// the take lasts at least `seconds`; the pitches run through a dozen, so a piece lost or recognised twice shows.
QByteArray sentencesOver(double seconds)
{
    QList<Sound> sounds{{0, 0.4}};
    double length = 0.4;
    for (int i = 0; length < seconds; ++i) {
        sounds += {{300 + 50 * (i % 12), 1.2}, {0, 0.15}, {350 + 50 * ((i + 5) % 12), 1.4}, {0, 0.8}};
        length += 3.55;
    }
    return takeOf(sounds);
}

QByteArray leading(const QByteArray& pcm, double seconds)
{
    return pcm.left(qsizetype(std::lround(seconds * rate)) * 2);
}

// Starts the release of `take`; `text` is set when it ends.
QCoro::Task<> release(DictationStretchRecognizer& stretches, quint64 take, QByteArray pcm, std::optional<QString>* text)
{
    QString result = co_await stretches.finish(take, std::move(pcm));
    *text = result;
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
    // Three windows whole; after the first stretch the rest still needs two.
    const QByteArray sentences = sentencesOver(60.0);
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

// A stretch costs a whole window's encoder however short it is, so a take is cut only where a stretch spares the
// release a window: one that a window holds goes to the recogniser whole at the release, its pauses notwithstanding.
TEST_F(DictationStretchTest, TheJoinedStretchesSayWhatTheWholeTakeSays)
{
    const struct {
        const char* what;
        QByteArray take;
        int backgroundStretches;
    } cases[] = {
        {"sentence pauses in a take one window holds", threeSentences(0.8), 0},
        {"pauses too short to cut", threeSentences(0.4), 0},
        {"one long sentence", takeOf({{0, 0.3}, {400, 3.0}, {0, 0.2}, {500, 4.0}, {0, 0.3}}), 0},
        {"twenty seconds of sentences", sentencesOver(20.0), 1},
        {"sentence pauses over half a minute", sentencesOver(30.0), 1},
        {"sentence pauses over a minute", sentencesOver(60.0), 3},
        {"a long pause before the release", takeOf({{600, 12.0}, {0, 0.2}, {700, 5.0}, {0, 2.0}}), 1},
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
        for (int i = 0; i < callsBeforeRelease; ++i)
            EXPECT_GE(recogniser.pieceSamples[i], DictationStretchRecognizer::shortestStretchSamples) << c.what;
        const QString text = test::runTask(stretches.finish(take, c.take));
        EXPECT_EQ(text, whole) << c.what;
        EXPECT_FALSE(text.isEmpty()) << c.what;
        // After the release at most the last stretch is left: the silent end of a take is not recognised alone.
        EXPECT_LE(recogniser.calls - callsBeforeRelease, 1) << c.what;
        if (c.backgroundStretches == 0) {
            ASSERT_EQ(recogniser.calls, 1) << c.what;
            EXPECT_EQ(recogniser.pieceSamples.front(), c.take.size() / 2) << c.what << ": the take goes whole";
        }
    }
}

TEST_F(DictationStretchTest, ASlowRecogniserMakesLongerStretchesNotAQueue)
{
    const quint64 take = playToAHeldRecogniser();
    EXPECT_EQ(held.calls, 1) << "later pauses came while the first stretch was still recognised";
    held.release->fire();
    const QString text = test::runTask(heldStretches.finish(take, sentences));
    EXPECT_EQ(text, wordsOf(sentences));
    EXPECT_EQ(held.calls, 2) << "the first stretch, then everything after it";
    EXPECT_FALSE(held.stops.front().stop_requested()) << "the rest alone needs fewer windows than with the stretch";
}

// At the release, a stretch still being recognised is given up when the rest and it fit the windows the rest needs
// anyway: the release does not wait for it, and the take goes whole to the recogniser as if it had never been cut.
// Where together they need more windows, the release waits for it.
TEST_F(DictationStretchTest, TheReleaseGivesUpAStretchThatWaitingForWouldCostMore)
{
    const struct {
        const char* what;
        QByteArray take;
        bool givenUp;
    } cases[] = {
        {"a take one window holds", sentencesOver(20.0), true},
        {"a take of two windows, the stretch and the rest needing only one", sentencesOver(30.0), false},
        {"a minute's take", sentencesOver(60.0), false},
    };
    for (const auto& c : cases) {
        ToneRecogniser recogniser;
        recogniser.hold = true;
        DictationStretchRecognizer stretches(recogniser.function());
        const quint64 take = stretches.beginTake();
        play(stretches, take, c.take);
        stretches.closeTake();
        ASSERT_EQ(recogniser.calls, 1) << c.what << ": a stretch is being recognised";
        recogniser.hold = false;
        std::optional<QString> text;
        auto releasing = release(stretches, take, c.take, &text);
        test::settle();
        EXPECT_EQ(recogniser.stops.front().stop_requested(), c.givenUp) << c.what;
        if (c.givenUp) {
            ASSERT_TRUE(test::waitUntil([&] { return text.has_value(); })) << c.what << ": the release waited";
            ASSERT_EQ(recogniser.calls, 2) << c.what;
            EXPECT_EQ(recogniser.pieceSamples[1], c.take.size() / 2) << c.what << ": the take goes whole";
            EXPECT_EQ(stretches.backgroundStretches(), 0) << c.what;
        } else {
            EXPECT_FALSE(text.has_value()) << c.what << ": the release waits for the stretch";
        }
        // The stretch ends late: a given-up one adds nothing to the text.
        recogniser.release->fire();
        ASSERT_TRUE(test::waitUntil([&] { return text.has_value(); })) << c.what;
        EXPECT_EQ(*text, wordsOf(c.take)) << c.what;
        EXPECT_EQ(recogniser.calls, 2) << c.what;
    }
}

TEST_F(DictationStretchTest, TheWholeTakeIsRecognisedWhenTheStretchesCannotBeTrusted)
{
    const QByteArray pcm = sentencesOver(30.0);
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
    const QByteArray first = sentencesOver(30.0);
    const quint64 firstTake = stretches.beginTake();
    play(stretches, firstTake, leading(first, 20.0));
    ASSERT_EQ(recogniser.calls, 1) << "a stretch of the first take is being recognised";
    ASSERT_EQ(recogniser.stops.size(), 1u);
    EXPECT_FALSE(recogniser.stops[0].stop_requested());
    stretches.discard();
    EXPECT_EQ(stretches.backgroundStretches(), 0);
    EXPECT_TRUE(recogniser.stops[0].stop_requested()) << "the discarded stretch still holds the recogniser";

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
    auto releasing = release(heldStretches, take, sentences, &text);
    test::settle();
    EXPECT_FALSE(text.has_value()) << "the release waits for the stretch";
    ASSERT_EQ(held.stops.size(), 1u);
    EXPECT_FALSE(held.stops[0].stop_requested());
    heldStretches.discard();
    EXPECT_TRUE(held.stops[0].stop_requested()) << "the discarded stretch still holds the recogniser";
    held.release->fire();
    ASSERT_TRUE(test::waitUntil([&] { return text.has_value(); }));
    EXPECT_EQ(*text, QString());
    EXPECT_EQ(held.calls, 1);
}
