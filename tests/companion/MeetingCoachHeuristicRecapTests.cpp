#include "CoachTestMeetings.h"
#include "companion/MeetingCoachHeuristicRecap.h"

using namespace vesk;
using namespace vesk::MeetingCoach;
using test::coachContext;
using test::line;

namespace {

QStringList owners(const MeetingCoachRecap& recap)
{
    QStringList list;
    for (const MeetingCoachNextStep& step : recap.nextSteps)
        list << step.owner;
    return list;
}

QStringList tasks(const MeetingCoachRecap& recap)
{
    QStringList list;
    for (const MeetingCoachNextStep& step : recap.nextSteps)
        list << step.task;
    return list;
}

QString everything(const MeetingCoachRecap& recap)
{
    return recap.plainText();
}

const QString workedThrough = "Worked through Meta Pixel setup and Brightmoor lead-tracking integration.";
const QString duplicateSentence =
    "Found duplicate Brightmoor datasets and agreed to keep the one attached to active ads.";
const QString consolidate =
    "Consolidate to one Brightmoor dataset \u2014 keep the dataset with ad history, archive the empty duplicate.";
const QString validate = "Validate pixel via Events Manager \u2192 Test Events after events are configured.";
const QString runTestEvents = "Run Events Manager test events after accepting cookies on the live site.";
const QString archiveDataset = "Archive the unused Brightmoor dataset and confirm ads use the active dataset only.";

}  // namespace

TEST(MeetingCoachHeuristicRecap, NoSegmentsGiveTheNoContentReview)
{
    const MeetingCoachRecap recap = heuristicRecap({}, coachContext(), 50, 50);
    EXPECT_EQ(recap.summary, noContentSummary);
    EXPECT_TRUE(recap.keyTakeaways.isEmpty());
    EXPECT_TRUE(recap.nextSteps.isEmpty());
    EXPECT_EQ(recap.coachingTip, coachingTipForShare(50));
    EXPECT_TRUE(recap.coachingTip.startsWith("Talk time looked balanced."));
    EXPECT_EQ(recap.source, MeetingCoachRecap::Source::heuristic);
    EXPECT_TRUE(recap.generatedAt.isValid());
}

TEST(MeetingCoachHeuristicRecap, CoachingTipFollowsTheRecordersShare)
{
    const struct {
        int you;
        const char* opening;
    } cases[] = {{100, "You spoke most"}, {70, "You spoke most"}, {69, "Talk time looked balanced"},
                 {31, "Talk time looked balanced"}, {30, "They carried most"}, {0, "They carried most"}};
    for (const auto& c : cases)
        EXPECT_TRUE(coachingTipForShare(c.you).startsWith(QLatin1String(c.opening))) << c.you;
}

TEST(MeetingCoachHeuristicRecap, CleanSentenceDropsFillersOnceInTableOrderAndCutsLongText)
{
    const struct {
        QString text;
        QString clean;
    } cases[] = {
        {"yeah so okay then", "okay then"},
        {"so yeah okay", "yeah okay"},
        {"  Right   we ship\n on Friday ", "we ship on Friday"},
        {"Yeah so we will move the launch to Friday and update the page",
         "we will move the launch to Friday and update the page"},
        {"cool", "cool"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanSentence(c.text), c.clean) << c.text.toStdString();
    const QString cut = cleanSentence(QString(300, QLatin1Char('a')));
    EXPECT_EQ(cut, QString(157, QLatin1Char('a')) + QStringLiteral("\u2026"));
    EXPECT_EQ(cleanSentence(QString(160, QLatin1Char('b'))).size(), 160);
}

TEST(MeetingCoachHeuristicRecap, ALongSentenceIsCutBetweenCharactersAndNeverInsideAnEmoji)
{
    // The 157th character is an emoji of two UTF-16 units: the cut keeps it whole.
    const QString rocket = QStringLiteral("\U0001F680");
    const QString opening = QStringLiteral("we will move the launch to Friday and update the page ");
    const QString kept = opening + QString(156 - opening.size(), QLatin1Char('x')) + rocket;
    const QString spoken = kept + QStringLiteral(" and then the team reviews the remaining copy");
    const QString cut = kept + QStringLiteral("\u2026");
    EXPECT_EQ(cleanSentence(spoken), cut);

    const MeetingCoachRecap recap = heuristicRecap({line("Me", QStringLiteral("Yeah so ") + spoken)}, coachContext(), 80, 20);
    EXPECT_EQ(recap.summary, cut);
    ASSERT_FALSE(recap.keyTakeaways.isEmpty());
    EXPECT_EQ(recap.keyTakeaways.first(), cut);
}

TEST(MeetingCoachHeuristicRecap, ADecisionBecomesTheSummaryAndTakeaway)
{
    const MeetingCoachRecap recap = heuristicRecap(
        {line("Me", "Yeah so we will move the launch to Friday and update the page. Thanks")}, coachContext(), 80, 20);
    EXPECT_EQ(recap.summary, "we will move the launch to Friday and update the page");
    EXPECT_EQ(recap.keyTakeaways, QStringList{"we will move the launch to Friday and update the page"});
    EXPECT_TRUE(recap.nextSteps.isEmpty());
    EXPECT_EQ(recap.coachingTip, coachingTipForShare(80));
    EXPECT_EQ(recap.youTalkPercent, 80);
    EXPECT_EQ(recap.themTalkPercent, 20);

    const QString longDecision = "We should " + QString(290, QLatin1Char('x'));
    EXPECT_EQ(heuristicRecap({line("Them", longDecision + " and more words here")}, coachContext(), 50, 50)
                  .keyTakeaways.first()
                  .size(),
              158);
}

// Chinese and Japanese end sentences with their own marks, which stay with the sentence so that sentences joined
// without a blank still read apart; a full stop between two digits is a decimal point in every language.
TEST(MeetingCoachHeuristicRecap, SentencesEndAtChineseMarksAndNeverInsideANumber)
{
    const MeetingCoachRecap chinese = heuristicRecap(
        {line("Them", QStringLiteral("下周五我们把新版本deploy到测试环境。预算从3.2万增加到4.5万，我们需要update合同！"
                                     "这个问题大家还有什么意见吗？"))},
        coachContext(), 50, 50);
    const QStringList decisions{QStringLiteral("下周五我们把新版本deploy到测试环境。"),
                                QStringLiteral("预算从3.2万增加到4.5万，我们需要update合同！")};
    EXPECT_EQ(chinese.keyTakeaways, decisions);
    EXPECT_EQ(chinese.summary, decisions.join(QString()));

    const MeetingCoachRecap english = heuristicRecap(
        {line("Me", "We will raise the budget to 3.2 million next quarter. Thanks everyone for the time today")},
        coachContext(), 50, 50);
    EXPECT_EQ(english.keyTakeaways, QStringList{"We will raise the budget to 3.2 million next quarter"});
}

// Chinese lines without a decision make the summary as English ones do, joined as Chinese is written.
TEST(MeetingCoachHeuristicRecap, ChineseLinesJoinWithoutABlank)
{
    const QStringList lines{QStringLiteral("财务部门希望在本月底之前拿到所有项目的成本明细和人员计划表。"),
                            QStringLiteral("客户那边已经确认了需求文档，下周一我们就能正式开始开发工作。"),
                            QStringLiteral("市场部门建议把发布会推迟两周，这样宣传材料可以准备得更充分。")};
    QList<MeetingCoachEntry> meeting;
    for (const QString& text : lines)
        meeting << line("Them", text);
    const MeetingCoachRecap recap = heuristicRecap(meeting, coachContext(), 50, 50);
    EXPECT_EQ(recap.keyTakeaways, lines);
    EXPECT_EQ(recap.summary, lines.join(QString()));
}

TEST(MeetingCoachHeuristicRecap, ProjectLinesCrowdOutSmallTalkAndTangents)
{
    const QList<MeetingCoachEntry> meeting{
        line("Me", "How are you, how was the weekend with the kids and everything"),
        line("Them", "We should deploy the new android build to google play this week"),
        line("Them", "the weather was lovely at the beach on saturday afternoon"),
        line("Me", "I'll send you the verification link for the domain tomorrow"),
        line("Them", "Our worship team is leading on sunday with the offering basket again"),
    };
    const MeetingCoachRecap recap = heuristicRecap(meeting, coachContext({"Alex"}), 40, 60);
    EXPECT_EQ(recap.summary, "We should deploy the new android build to google play this week I'll send you the "
                             "verification link for the domain tomorrow");
    EXPECT_EQ(recap.keyTakeaways, (QStringList{"We should deploy the new android build to google play this week",
                                               "I'll send you the verification link for the domain tomorrow"}));
    EXPECT_EQ(owners(recap), QStringList{"You"});
    EXPECT_EQ(tasks(recap), QStringList{"I'll send you the verification link for the domain tomorrow"});
    EXPECT_EQ(recap.nextSteps.first().priority, "normal");
    for (const char* tangent : {"beach", "weekend", "worship"})
        EXPECT_FALSE(everything(recap).contains(QLatin1String(tangent))) << tangent;
}

TEST(MeetingCoachHeuristicRecap, WithoutProjectLinesTheLastCleanLinesAreUsed)
{
    const QList<MeetingCoachEntry> meeting{
        line("Me", "Okay the first thing is the venue for the party"),
        line("Them", "the second thing is the food for the party"),
        line("Me", "the third thing is the music list for the party"),
        line("Them", "the fourth thing is the guest list for the party"),
    };
    const MeetingCoachRecap recap = heuristicRecap(meeting, coachContext(), 50, 50);
    const QStringList lastThree{"the second thing is the food for the party",
                                "the third thing is the music list for the party",
                                "the fourth thing is the guest list for the party"};
    EXPECT_EQ(recap.keyTakeaways, lastThree);
    EXPECT_EQ(recap.summary, lastThree.join(' '));
}

TEST(MeetingCoachHeuristicRecap, CommitmentsBecomeStepsOwnedByTheirSpeakerAtMostSix)
{
    const MeetingCoachRecap one = heuristicRecap(
        {line("Them 1", "I'll send you the invoice tomorrow morning")}, coachContext({"Dana", "Eve"}), 50, 50);
    ASSERT_EQ(one.nextSteps.size(), 1);
    EXPECT_EQ(one.nextSteps.first().owner, "Dana");
    EXPECT_EQ(one.nextSteps.first().task, "I'll send you the invoice tomorrow morning");
    EXPECT_EQ(one.nextSteps.first().priority, "normal");

    QList<MeetingCoachEntry> meeting;
    for (int i = 1; i <= 8; ++i)
        meeting << line(i % 2 ? "Speaker 2" : "Me", QStringLiteral("I will write part %1 of the report").arg(i), i);
    const MeetingCoachRecap many = heuristicRecap(meeting, coachContext(), 50, 50);
    ASSERT_EQ(many.nextSteps.size(), 6);
    EXPECT_EQ(many.nextSteps.first().task, "I will write part 1 of the report");
    EXPECT_EQ(many.nextSteps.last().task, "I will write part 6 of the report");
    EXPECT_EQ(owners(many), (QStringList{"Speaker 2", "You", "Speaker 2", "You", "Speaker 2", "You"}));
    EXPECT_NE(many.nextSteps[0].id, many.nextSteps[1].id);
}

TEST(MeetingCoachHeuristicRecap, AnAdTrackingMeetingGetsThePlaybook)
{
    const QList<MeetingCoachEntry> meeting{
        line("Them", "The pixel is installed but we found a duplicate dataset for Brightmoor"),
        line("Me", "I will archive the duplicate once the pixel shows up in the events manager"),
    };
    const MeetingCoachRecap recap = heuristicRecap(meeting, coachContext({"Dana"}, {}, QString("Brightmoor")), 50, 50);
    EXPECT_EQ(recap.summary, workedThrough + ' ' + duplicateSentence);
    EXPECT_EQ(recap.keyTakeaways, (QStringList{consolidate, validate}));
    EXPECT_EQ(tasks(recap), (QStringList{runTestEvents, archiveDataset}));
    EXPECT_EQ(owners(recap), (QStringList{"Dana", "Dana"}));
}

TEST(MeetingCoachHeuristicRecap, OneDatasetNumberGivesTheSummarySentenceButNotTheConsolidation)
{
    const MeetingCoachRecap recap = heuristicRecap(
        {line("Them", "The Brightmoor pixel shows dataset 210 in the events manager")}, coachContext(), 50, 50);
    EXPECT_EQ(recap.summary, workedThrough + ' ' + duplicateSentence);
    EXPECT_EQ(recap.keyTakeaways, QStringList{validate});
    EXPECT_EQ(tasks(recap), QStringList{runTestEvents});
    EXPECT_EQ(owners(recap), QStringList{"Them"});
}

TEST(MeetingCoachHeuristicRecap, CannedTextsNameTheClientOrPersonOnlyWhenThatNameWasSaid)
{
    const QList<MeetingCoachEntry> meeting{
        line("Them", "The pixel is installed but we found a duplicate dataset for the client"),
        line("Me", "I will archive the duplicate once the pixel shows up in the events manager"),
        line("Them", "I added you to the ads account so you can debug the pixel and the dataset"),
    };
    const MeetingCoachRecap recap = heuristicRecap(meeting, coachContext(), 50, 50);
    EXPECT_FALSE(everything(recap).contains("Brightmoor"));
    EXPECT_FALSE(everything(recap).contains("Morgan"));
    EXPECT_EQ(recap.keyTakeaways, QStringList{validate});
    EXPECT_EQ(tasks(recap), QStringList{runTestEvents});
    EXPECT_FALSE(recap.summary.startsWith("Worked through"));

    QList<MeetingCoachEntry> named = meeting;
    named << line("Them", "Morgan should now see the Brightmoor dataset");
    const MeetingCoachRecap withNames = heuristicRecap(named, coachContext(), 50, 50);
    EXPECT_TRUE(withNames.keyTakeaways.contains(consolidate));
    EXPECT_TRUE(withNames.keyTakeaways.contains(
        "Grant Morgan access to the Meta ads/business account for pixel and events troubleshooting."));
    EXPECT_TRUE(withNames.summary.startsWith(workedThrough));
}

TEST(MeetingCoachHeuristicRecap, PartsOfWordsDoNotMakeAnAdTrackingMeeting)
{
    EXPECT_FALSE(isAdTrackingTopic("The new team lead wants the metadata cleaned up in the staging environment"));
    EXPECT_TRUE(isAdTrackingTopic("the team lead checked the pixels"));
    EXPECT_TRUE(isAdTrackingTopic("Events Manager shows two datasets"));
    EXPECT_FALSE(adTrackingTakeaway("the pixel and the lead form are set up, go ahead"));
    EXPECT_EQ(adTrackingTakeaway("put the pixel in the head of the lead page"),
              QString("Install Meta Pixel base code in the site head across marketing domains."));

    const QList<MeetingCoachEntry> meeting{
        line("Them", "The new team lead wants the metadata cleaned up in the staging environment"),
        line("Me", "Go ahead and I will set up the staging environment tomorrow"),
    };
    const MeetingCoachRecap recap = heuristicRecap(meeting, coachContext({"Dana"}), 50, 50);
    EXPECT_FALSE(everything(recap).contains("Pixel")) << everything(recap).toStdString();
    EXPECT_FALSE(everything(recap).contains("Meta")) << everything(recap).toStdString();
    EXPECT_TRUE(recap.nextSteps.isEmpty());
}

TEST(MeetingCoachHeuristicRecap, CommitmentNeedsACueAndSixWords)
{
    EXPECT_TRUE(isCommitment("I'll send it over later today"));
    EXPECT_FALSE(isCommitment("I'll send it"));
    EXPECT_FALSE(isCommitment("we could ship it next week maybe"));
    EXPECT_TRUE(isCommitment("please publish the page before lunch"));
}
