#include "CoachTestMeetings.h"
#include "companion/MeetingCoachClassifiers.h"
#include "companion/MeetingCoachExcerpts.h"
#include "companion/MeetingCoachWords.h"
#include "core/WordSplitter.h"
#include "UnspacedMeetingLines.h"

using namespace vesk;
using namespace vesk::MeetingCoach;
using test::coachContext;
using test::line;

TEST(MeetingCoachClassifiers, SmallTalkOffTopicAndDecisionCuesAreSubstrings)
{
    EXPECT_TRUE(isSmallTalk("Thanks mate, have a great day"));
    EXPECT_TRUE(isSmallTalk("HOW ARE YOU doing"));
    EXPECT_FALSE(isSmallTalk("the pixel fired"));
    EXPECT_TRUE(isOffTopic("The Holy Spirit moved us"));
    EXPECT_TRUE(isOffTopic("we could take apple payments"));  // "apple pay" inside a longer word still counts
    EXPECT_FALSE(isOffTopic("the apple orchard"));
    EXPECT_TRUE(hasDecisionCue("Let's ship it"));
    EXPECT_TRUE(hasDecisionCue("the uploads are slow"));  // "ads" inside "uploads"
    EXPECT_FALSE(hasDecisionCue("nothing to see"));
}

TEST(MeetingCoachClassifiers, NoiseIsALineOfNonSpeechTags)
{
    const struct {
        QString text;
        bool noise;
    } cases[] = {
        {"[Laughter]", true},
        {"laughter and clapping", true},
        {"we laughed about the music choice and moved on", false},
        {"*coughs*", true},
        {"soundtrack footage", true},
        {"the keyboard is right here", false},
        {"keyboard is loud", true},
        {"   ...  ", true},
        {"", true},
        {"ship it now please", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNoise(c.text), c.noise) << c.text.toStdString();
}

TEST(MeetingCoachClassifiers, ProjectScoreCountsKeywordsClientAndTitleWords)
{
    const QString line = "the Brightmoor dataset and the pixel";
    EXPECT_EQ(projectScore(line, coachContext()), 3);
    EXPECT_EQ(projectScore(line, coachContext({}, {}, QString("Brightmoor"))), 6);
    EXPECT_EQ(projectScore(line, coachContext({}, "Brightmoor pixel call", QString("Brightmoor"))), 8);
    EXPECT_EQ(projectScore("we sync on the ab plan", coachContext({}, {}, QString("AB"))), 0);  // too short a client
    EXPECT_EQ(projectScore("pixel pixel", coachContext({}, "pixel  pixel with casey")), 3);  // title repeats count
    EXPECT_EQ(projectScore("deploy the app after the holy spirit talk", coachContext()), -2);
    EXPECT_EQ(projectScore("how are you, shall we deploy", coachContext()), -1);
}

TEST(MeetingCoachClassifiers, GreetingsAndJunk)
{
    EXPECT_TRUE(isGreeting("Oh hey, thanks for that"));
    EXPECT_FALSE(isGreeting("thanks, I'll send the link"));
    EXPECT_TRUE(isGreeting("Aww that's sweet, update me"));
    EXPECT_TRUE(isGreeting("hey there"));
    EXPECT_FALSE(isGreeting("hello"));
    EXPECT_FALSE(isGreeting("Hey, can you update the page?"));

    const struct {
        QString text;
        bool junk;
    } cases[] = {
        {"so this is twenty-nine chars!", false},
        {"so this is the forty character long line", true},
        {"  and then I've shared this tab with everyone  ", true},
        {"the keyboard sound was loud in the room today", true},
        {"um yeah okay so the thing is that mate it was fine", true},
        {"um yeah okay so we should ship it mate it was fine", false},
        {"We agreed to move the release to Friday morning", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isJunk(c.text), c.junk) << c.text.toStdString();
    EXPECT_EQ(QString("so this is twenty-nine chars!").size(), 29);
    EXPECT_EQ(QString("so this is the forty character long line").size(), 40);
}

TEST(MeetingCoachClassifiers, ProjectKeywordCountCountsEachEntryOnce)
{
    EXPECT_EQ(projectKeywordCount("the pixel and the meta app, the pixel again"), 3);
    EXPECT_EQ(projectKeywordCount("nothing of the sort"), 0);
}

TEST(MeetingCoachWords, WholeWordsAllowAPluralButNotPartsOfWords)
{
    const struct {
        QString text;
        QString phrase;
        bool found;
    } cases[] = {
        {"the new team lead wants the metadata cleaned up", "lead", true},
        {"the new team lead wants the metadata cleaned up", "meta", false},
        {"go ahead", "head", false},
        {"add the head tag", "head", true},
        {"two datasets", "dataset", true},
        {"the leads", "lead", true},
        {"lead-tracking", "lead", true},
        {"metastasis", "meta", false},
        {"the pixel fired.", "pixel", true},
        {"events manager", "events manager", true},
        {"the test events ran", "test event", true},
        {"two data sets", "two data", true},
        {"two datasets", "two data", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containsWholeWords(c.text, c.phrase), c.found) << c.text.toStdString() << " / "
                                                                  << c.phrase.toStdString();
    EXPECT_EQ(blankWords(" a\tb\n\nc  "), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(alphanumericWords("it's a re-run, v2!"), (QStringList{"it", "s", "a", "re", "run", "v2"}));
}

class MeetingCoachExcerptsTest : public test::PinnedTimeZone {};

TEST_F(MeetingCoachExcerptsTest, ProjectLinesWithLocalTimesAndDisplayLabels)
{
    const MeetingCoachContext context = coachContext({"Alex"});
    const QList<MeetingCoachEntry> meeting{
        line("Me", "  How are you doing this week  ", 0),          // small talk
        line("Them 2", "We should deploy the android build today", 1),  // project (score 2)
        line("Speaker 3", "[Laughter] [Laughter]", 2),                  // noise
        line("Me", "ship the pixel", 3),                                // three words only
        line("me (laptop)", "  the app needs the pixel on every page  ", 4),
        line("Them", "the weather was lovely at the beach", 5),         // score 0: dropped beside project lines
        line("Them", "the worship band wants the app deployed", 6),     // off topic
    };
    EXPECT_EQ(transcriptExcerpts(meeting, context),
              QStringLiteral("18:06 Alex: We should deploy the android build today\n"
                             "18:09 You: the app needs the pixel on every page"));
}

TEST_F(MeetingCoachExcerptsTest, WithoutProjectLinesEveryCandidateIsKept)
{
    const QList<MeetingCoachEntry> meeting{line("Speaker 3", "the weather was lovely at the beach", 0),
                                           line("Them", "we went swimming twice on sunday", 1)};
    EXPECT_EQ(transcriptExcerpts(meeting, coachContext()),
              QStringLiteral("18:05 Speaker 3: the weather was lovely at the beach\n"
                             "18:06 Them: we went swimming twice on sunday"));
}

namespace {

// A project line whose excerpt line ("18:05 You: " and the text) is `length` characters long.
MeetingCoachEntry projectLineOfLength(qsizetype length, int index)
{
    QString text = QStringLiteral("pixel dataset %1 ").arg(index);
    while (text.size() < length)
        text += QStringLiteral("word ");
    text.truncate(length - QStringLiteral("18:05 You: ").size());
    if (text.endsWith(QLatin1Char(' ')))
        text.back() = QLatin1Char('x');
    return line("Me", text, 0);
}

}  // namespace

TEST_F(MeetingCoachExcerptsTest, TheWalkStopsEarlyButLaterDropsTheEarliestLines)
{
    QList<MeetingCoachEntry> tenLongLines;
    for (int i = 0; i < 10; ++i)
        tenLongLines << projectLineOfLength(2000, i);
    // The walk by characters stops after five lines, before the meeting's later ones: they are walked again by
    // tokens, and the latest five are sent.
    const QStringList lastFive = transcriptExcerpts(tenLongLines, coachContext()).split('\n');
    ASSERT_EQ(lastFive.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lastFive[i].size(), 2000);
        EXPECT_TRUE(lastFive[i].startsWith(QStringLiteral("18:05 You: pixel dataset %1 ").arg(i + 5)));
    }

    // Nine lines of 1,300 characters fit (11,709); each further line pushes the earliest one out.
    QList<MeetingCoachEntry> twelveLines;
    for (int i = 0; i < 12; ++i)
        twelveLines << projectLineOfLength(1300, i);
    const QStringList lastNine = transcriptExcerpts(twelveLines, coachContext()).split('\n');
    ASSERT_EQ(lastNine.size(), 9);
    EXPECT_TRUE(lastNine.first().startsWith(QStringLiteral("18:05 You: pixel dataset 3 ")));
    EXPECT_TRUE(lastNine.last().startsWith(QStringLiteral("18:05 You: pixel dataset 11 ")));
}

TEST_F(MeetingCoachExcerptsTest, WithoutCandidatesTheLastFortyRawLinesAreUsed)
{
    QList<MeetingCoachEntry> greetings;
    for (int i = 0; i < 45; ++i)
        greetings << line(i % 2 ? "Them" : "Me", QStringLiteral(" hi mate %1 ").arg(i), i);
    const QStringList lines = transcriptExcerpts(greetings, coachContext({"Alex"})).split('\n');
    ASSERT_EQ(lines.size(), 40);
    EXPECT_EQ(lines.first(), QStringLiteral("18:10 Alex:  hi mate 5 "));
    EXPECT_EQ(lines.last(), QStringLiteral("18:49 You:  hi mate 44 "));
    EXPECT_EQ(transcriptExcerpts({}, coachContext()), QString());

    // The very first line already too long for the budget.
    EXPECT_EQ(transcriptExcerpts({projectLineOfLength(13000, 0)}, coachContext()).size(), 13000);
}

TEST_F(MeetingCoachExcerptsTest, ChineseAndJapaneseLinesAreCountedInTheirWordsThoughWrittenWithoutSpaces)
{
    const struct {
        const char* language;
        QStringList longLines;
        QStringList shortLines;
    } cases[] = {
        {"Chinese", test::chineseMeetingLines.mid(0, 6),
         {QStringLiteral("好的"), QStringLiteral("好的，谢谢。"), QStringLiteral("对。")}},
        {"Japanese", test::japaneseMeetingLines.mid(0, 6),
         {QStringLiteral("はい"), QStringLiteral("はい、どうも。"), QStringLiteral("そうですね。")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // An answer of a word or two after every line said.
        QList<MeetingCoachEntry> meeting;
        for (qsizetype i = 0; i < c.longLines.size(); ++i) {
            ASSERT_GE(WordSplitter::words(c.longLines[i]).size(), 8) << c.longLines[i].toStdString();
            const QString& answer = c.shortLines[i % c.shortLines.size()];
            ASSERT_LT(WordSplitter::words(answer).size(), 4) << answer.toStdString();
            meeting << line("Them", c.longLines[i], int(2 * i)) << line("Me", answer, int(2 * i + 1));
        }
        QStringList excerptTexts;
        for (const QString& excerpt : transcriptExcerpts(meeting, coachContext()).split('\n'))
            excerptTexts << excerpt.section(QStringLiteral(": "), 1);
        EXPECT_EQ(excerptTexts.join('\n').toStdString(), c.longLines.join('\n').toStdString());
    }
}
