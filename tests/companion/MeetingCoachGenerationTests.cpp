#include "CoachTestMeetings.h"
#include "EventLoop.h"
#include "TestHome.h"
#include "companion/MeetingCoachCompanion.h"
#include "companion/MeetingCoachGeneration.h"
#include "companion/MeetingCoachHeuristicRecap.h"
#include "UnspacedMeetingLines.h"

#include <QTimer>

using namespace vesk;
using namespace vesk::MeetingCoach;
using test::coachContext;
using test::line;

TEST(MeetingCoachGeneration, TalkSplitCountsWordsOfTheRecorderAndEverybodyElse)
{
    using Pairs = QList<std::pair<QString, QString>>;
    const struct {
        const char* name;
        Pairs pairs;
        TalkSplit split;
    } cases[] = {
        {"no words", {}, {50, 50}},
        {"blank texts", {{"Me", "  "}, {"Them", "\n"}}, {50, 50}},
        {"two to one", {{"Me", "ship it"}, {"Them", "ok"}}, {67, 33}},
        {"one to seven, 12.5 rounds up", {{"Me", "yes"}, {"Them", "a b c d e f g"}}, {13, 87}},
        {"every recorder label", {{"Me", "a"}, {"you", "b"}, {"me 2", "c"}, {"Them 1", "d"}, {"Speaker 2", "e"}},
         {60, 40}},
        {"only the recorder", {{"me", "all of it"}}, {100, 0}},
        {"only the others", {{"Mel", "all of it"}}, {0, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(talkSplit(c.pairs), c.split);
    }
}

TEST(MeetingCoachGeneration, TalkSplitOfAMeetingWrittenWithoutSpacesFollowsWhatEachSideSaid)
{
    using Pairs = QList<std::pair<QString, QString>>;
    // Ten turns a side: each turn of the long talker says three lines of the meeting, the other side's one of them,
    // about a third of the characters.
    const auto turns = [](const QStringList& lines, const QString& longTalker, const QString& shortTalker) {
        Pairs pairs;
        qsizetype longCharacters = 0;
        qsizetype shortCharacters = 0;
        for (qsizetype i = 0; i + 2 < lines.size(); i += 3) {
            const QString longTurn = lines[i] + lines[i + 1] + lines[i + 2];
            pairs.append({longTalker, longTurn});
            pairs.append({shortTalker, lines[i + 1]});
            longCharacters += longTurn.size();
            shortCharacters += lines[i + 1].size();
        }
        EXPECT_NEAR(double(longCharacters) / double(shortCharacters), 3.0, 0.2);
        return pairs;
    };
    const struct {
        const char* name;
        QStringList lines;
        QString longTalker;
        QString shortTalker;
        int youAtLeast;
        int youAtMost;
    } cases[] = {
        {"Chinese, the recorder talks", test::chineseMeetingLines, "Me", "Them", 70, 80},
        {"Chinese, the other side talks", test::chineseMeetingLines, "Them 1", "me", 20, 30},
        {"Japanese, the recorder talks", test::japaneseMeetingLines, "Me", "Them", 70, 80},
        {"Japanese, the other side talks", test::japaneseMeetingLines, "Speaker 2", "Me", 20, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TalkSplit split = talkSplit(turns(c.lines, c.longTalker, c.shortTalker));
        EXPECT_GE(split.you, c.youAtLeast);
        EXPECT_LE(split.you, c.youAtMost);
        EXPECT_EQ(split.you + split.them, 100);
    }
}

TEST(MeetingCoachGeneration, OwnersResolveToKnownNamesOrByTheTask)
{
    const MeetingCoachContext casey = coachContext({"Casey Harlow"});
    const struct {
        const char* name;
        MeetingCoachContext context;
        QString owner;
        QString task;
        QString resolved;
    } cases[] = {
        {"padded me", casey, "  me ", "Send the invoice", "You"},
        {"empty owner", casey, "", "Send the invoice", "You"},
        {"I", casey, "I", "Send the invoice", "You"},
        {"Them 2", casey, "Them 2", "Send the invoice", "Casey Harlow"},
        {"first name of the counterpart", casey, "casey", "Redeploy the site", "Casey Harlow"},
        {"stranger, technical task", casey, "Jordan", "Redeploy the site", "You"},
        {"stranger, other task", casey, "Jordan", "Send the invoice", "Casey Harlow"},
        {"stranger without counterparts", coachContext(), "Jordan", "Send the invoice", "Them"},
        {"a second participant", coachContext({"Casey Harlow", "Dana"}), " dana ", "Send the invoice", "Dana"},
        {"the recorder's given name without such a participant", casey, "Morgan", "Send the invoice", "You"},
        {"a participant named Morgan", coachContext({"Dana", "Morgan"}), "Morgan", "Send the invoice", "Morgan"},
        {"a participant named morgan in lower case", coachContext({"Dana", "Morgan"}), "morgan", "Fix the page",
         "Morgan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveOwner(c.owner, c.context, c.task), c.resolved);
    }
    EXPECT_EQ(normaliseOwner("Jordan", casey), "Jordan");
    EXPECT_EQ(normaliseOwner(" them ", coachContext()), "Them");
}

TEST(MeetingCoachGeneration, TipGuardReplacesSideTopicsOutsideChurchMeetings)
{
    const QString anchored =
        "Keep the call anchored on the main topic \u2014 park tangents and confirm owners before you wrap.";
    EXPECT_EQ(guardCoachingTip("Thank the worship team for the slides", coachContext({}, "Weekly sync")), anchored);
    EXPECT_EQ(guardCoachingTip("Thank the worship team for the slides", coachContext({}, "Church plans")),
              "Thank the worship team for the slides");
    EXPECT_EQ(guardCoachingTip("Ask Them about the Festival budget", coachContext({"Alex"}, "")), anchored);
    EXPECT_EQ(guardCoachingTip("Encourage Casey to summarise earlier", coachContext({"Casey Harlow"})),
              "Next time, you to summarise earlier");
    EXPECT_EQ(guardCoachingTip("Encourage Casey to summarise earlier", coachContext({"Alex"})),
              "Encourage Casey to summarise earlier");
    EXPECT_EQ(guardCoachingTip("Give Them 1 more time", coachContext({"Alex"})), "Give Alex more time");
}

TEST(MeetingCoachGeneration, PolishingRelabelsAndResolvesEachStepFromItsOwnTask)
{
    MeetingCoachRecap recap;
    recap.summary = "Me and Them agreed";
    recap.keyTakeaways = {"Them 1 owns the page", "Me checks it"};
    recap.nextSteps = {{QUuid::createUuid(), "Jordan", "Redeploy the site for Them", "critical"},
                       {QUuid::createUuid(), "Jordan", "Send Me the invoice", "low"}};
    recap.coachingTip = "Festival plans came up";
    recap.generatedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
    recap.source = MeetingCoachRecap::Source::localModel;
    recap.youTalkPercent = 10;
    recap.themTalkPercent = 90;

    const MeetingCoachRecap polished = polishRecap(recap, coachContext({"Alex"}, "Weekly sync"));
    EXPECT_EQ(polished.summary, "You and Alex agreed");
    EXPECT_EQ(polished.keyTakeaways, (QStringList{"Alex owns the page", "You checks it"}));
    EXPECT_EQ(polished.nextSteps[0].owner, "You");
    EXPECT_EQ(polished.nextSteps[0].task, "Redeploy the site for Alex");
    EXPECT_EQ(polished.nextSteps[1].owner, "Alex");
    EXPECT_EQ(polished.nextSteps[1].task, "Send You the invoice");
    EXPECT_EQ(polished.nextSteps[0].id, recap.nextSteps[0].id);
    EXPECT_EQ(polished.nextSteps[1].priority, "low");
    EXPECT_TRUE(polished.coachingTip.startsWith("Keep the call anchored"));
    EXPECT_EQ(polished.generatedAt, recap.generatedAt);
    EXPECT_EQ(polished.source, recap.source);
    EXPECT_EQ(polished.youTalkPercent, 10);
    EXPECT_EQ(polished.themTalkPercent, 90);
}

namespace {

const QList<MeetingCoachEntry> releaseMeeting{
    line("Me", "We should deploy the android app to google play on Friday", 0),
    line("Them", "I'll send the store screenshots and the photos tomorrow", 1),
};

MeetingCoachDraft goodDraft()
{
    return {"Agreed to deploy the Android app to Google Play on Friday.",
            {"Release on Friday.", "Screenshots come from Them.", "Photos are ready."},
            {{"Them", "Send the store screenshots", "normal"}, {"", "Upload the build", "critical"}},
            "Confirm owners before you wrap."};
}

}  // namespace

TEST(MeetingCoachGeneration, WithoutAModelTheRuleBasedReviewIsPolished)
{
    MeetingCoachCompanion coach;
    const MeetingCoachRecap recap = test::runTask(coach.generateRecap(releaseMeeting, coachContext({"Alex"}))).value();
    EXPECT_EQ(recap.source, MeetingCoachRecap::Source::heuristic);
    EXPECT_EQ(recap.youTalkPercent, 55);  // 11 of 20 words
    EXPECT_EQ(recap.themTalkPercent, 45);
    EXPECT_EQ(recap.summary, "We should deploy the android app to google play on Friday I'll send the store screenshots "
                             "and the photos tomorrow");
    ASSERT_EQ(recap.nextSteps.size(), 1);
    EXPECT_EQ(recap.nextSteps.first().owner, "Alex");
    EXPECT_EQ(coach.counterpartName("Alex's Zoom Meeting"), QString("Alex"));
    EXPECT_FALSE(coach.counterpartName("Weekly sync"));
}

TEST(MeetingCoachGeneration, AnAcceptedModelReviewIsPolishedAndKept)
{
    test::ScriptedCoachModel model;
    model.answer.draft = goodDraft();
    MeetingCoachCompanion coach(&model);
    const MeetingCoachRecap recap = test::runTask(coach.generateRecap(releaseMeeting, coachContext({"Alex"}))).value();
    EXPECT_EQ(model.requests, 1);
    EXPECT_TRUE(model.lastPrompt.contains("Alex: I'll send the store screenshots"));
    EXPECT_EQ(recap.source, MeetingCoachRecap::Source::localModel);
    EXPECT_EQ(recap.keyTakeaways[1], "Screenshots come from Alex.");
    EXPECT_EQ(recap.nextSteps[0].owner, "Alex");
    EXPECT_EQ(recap.nextSteps[1].owner, "You");
    EXPECT_EQ(recap.youTalkPercent, 55);
}

TEST(MeetingCoachGeneration, AnAcceptedModelReviewIsShownWithoutTheTakeawaysAndStepsThatSayNothing)
{
    test::ScriptedCoachModel model;
    model.answer.draft = goodDraft();
    model.answer.draft->keyTakeaways.insert(1, QStringLiteral(" . "));
    model.answer.draft->nextSteps.append({" ", " ", " "});
    MeetingCoachCompanion coach(&model);
    const MeetingCoachRecap recap = test::runTask(coach.generateRecap(releaseMeeting, coachContext({"Alex"}))).value();
    EXPECT_EQ(recap.source, MeetingCoachRecap::Source::localModel);
    EXPECT_EQ(recap.keyTakeaways,
              (QStringList{"Release on Friday.", "Screenshots come from Alex.", "Photos are ready."}));
    ASSERT_EQ(recap.nextSteps.size(), 2);
    EXPECT_EQ(recap.nextSteps[0].task, "Send the store screenshots");
    EXPECT_EQ(recap.nextSteps[1].task, "Upload the build");
    EXPECT_FALSE(recap.plainText().contains(QStringLiteral("\u2022  .")));
}

TEST(MeetingCoachGeneration, ARejectedOrFailedModelReviewFallsBackToTheRuleBasedOne)
{
    test::TestHome home;  // the failure note goes to a diagnostics log under it
    test::ScriptedCoachModel model;
    model.answer.draft = goodDraft();
    model.answer.draft->summary = "As said: we should deploy the android app to google play on Friday.";
    MeetingCoachCompanion coach(&model);
    const MeetingCoachRecap copied = test::runTask(coach.generateRecap(releaseMeeting, coachContext({"Alex"}))).value();
    EXPECT_EQ(model.requests, 1);
    EXPECT_EQ(copied.source, MeetingCoachRecap::Source::heuristic);

    // Without counterparts a step for "Them" stays "Them" and is refused.
    model.answer.draft = goodDraft();
    EXPECT_EQ(test::runTask(coach.generateRecap(releaseMeeting, coachContext())).value().source,
              MeetingCoachRecap::Source::heuristic);

    model.answer.draft.reset();
    model.answer.errorDescription = "The model is busy.";
    const MeetingCoachRecap failed = test::runTask(coach.generateRecap(releaseMeeting, coachContext({"Alex"}))).value();
    EXPECT_EQ(failed.source, MeetingCoachRecap::Source::heuristic);
    EXPECT_EQ(model.requests, 3);
}

namespace {

// The model's part ends as scripted, and the meeting is left at the next turn of the event loop: the turn that a
// review checked or written on the GUI thread would not give back before it was done.
class LeavingCoachModel final : public test::ScriptedCoachModel {
public:
    std::optional<CancellationToken> leaving;

    QCoro::Task<std::optional<MeetingCoachRecap::ModelNotUsed>> whyUnavailable(CancellationToken cancel) override
    {
        if (!available)
            leaveAtTheNextTurn();
        return ScriptedCoachModel::whyUnavailable(std::move(cancel));
    }
    QCoro::Task<Response> respond(QString instructions, QString prompt, CancellationToken cancel) override
    {
        leaveAtTheNextTurn();
        return ScriptedCoachModel::respond(std::move(instructions), std::move(prompt), std::move(cancel));
    }

private:
    void leaveAtTheNextTurn()
    {
        if (leaving)
            QTimer::singleShot(0, [left = *leaving] { left.cancel(); });
    }
};

}  // namespace

TEST(MeetingCoachGeneration, TheReviewAfterTheModelIsWrittenOffTheGuiThreadAndDroppedWhenTheMeetingIsLeft)
{
    test::TestHome home;
    // Long enough that checking or writing its review takes a noticeable moment.
    QList<MeetingCoachEntry> longMeeting;
    for (int i = 0; i < 3000; ++i)
        longMeeting << releaseMeeting;
    MeetingCoachDraft copied = goodDraft();
    copied.summary = "As said: we should deploy the android app to google play on Friday.";
    const struct {
        const char* name;
        bool available;
        std::optional<MeetingCoachDraft> draft;
        MeetingCoachRecap::Source source;
    } cases[] = {
        {"no model: the rule-based review", false, std::nullopt, MeetingCoachRecap::Source::heuristic},
        {"the model's review refused by its check", true, copied, MeetingCoachRecap::Source::heuristic},
    };
    LeavingCoachModel model;
    MeetingCoachCompanion coach(&model);
    const auto review = [&](CancellationToken cancel) {
        std::optional<std::optional<MeetingCoachRecap>> ended;
        auto drive = [](QCoro::Task<std::optional<MeetingCoachRecap>> task,
                        std::optional<std::optional<MeetingCoachRecap>>& out) -> QCoro::Task<> {
            std::optional<MeetingCoachRecap> written = co_await task;
            out = written;
        };
        QCoro::Task<> running = drive(coach.generateRecap(longMeeting, coachContext({"Alex"}), std::move(cancel)), ended);
        EXPECT_TRUE(test::waitUntil([&] { return ended.has_value(); }, std::chrono::seconds(60)));
        return ended.value_or(std::nullopt);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.available = c.available;
        model.answer.draft = c.draft;
        // Left as soon as the model's part ended: the review checked or written after it is dropped.
        const CancellationToken left;
        model.leaving = left;
        EXPECT_FALSE(review(left).has_value()) << "a review was written for a meeting left";
        EXPECT_TRUE(left.isCancelled());
        // Not left: the same meeting has its review, by the same way.
        model.leaving.reset();
        const std::optional<MeetingCoachRecap> kept = review({});
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->source, c.source);
    }
}
