#include "CoachTestMeetings.h"
#include "companion/MeetingCoachLabels.h"
#include "companion/MeetingCoachRecap.h"

#include <QJsonDocument>

using namespace vesk;
using test::coachContext;

namespace {

MeetingCoachRecap fullRecap()
{
    MeetingCoachRecap recap;
    recap.summary = "Agreed to ship the Android build.";
    recap.keyTakeaways = {"Release on Friday.", "Keep the old cache."};
    recap.nextSteps = {{QUuid::createUuid(), "You", "Upload the build", "Critical"},
                       {QUuid::createUuid(), "Alex", "Send the invoice", "urgent"}};
    recap.coachingTip = "Ask one question earlier.";
    recap.youTalkPercent = 62;
    recap.themTalkPercent = 38;
    recap.generatedAt = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
    recap.source = MeetingCoachRecap::Source::localModel;
    return recap;
}

}  // namespace

TEST(MeetingCoachRecap, PlainTextOfASummaryOnlyIsFourLines)
{
    MeetingCoachRecap recap;
    recap.summary = "Done.";
    recap.youTalkPercent = 60;
    recap.themTalkPercent = 40;
    EXPECT_EQ(recap.plainText(), QStringLiteral("Summary\nDone.\n\nTalk split: You 60% \u00b7 Them 40%"));
    recap.summary.clear();
    EXPECT_EQ(recap.plainText(), QStringLiteral("Summary\n\n\nTalk split: You 60% \u00b7 Them 40%"));
}

TEST(MeetingCoachRecap, PlainTextMarksOnlyCriticalStepsAndKeepsYouAndThemFixed)
{
    EXPECT_EQ(fullRecap().plainText(), QStringLiteral("Summary\n"
                                                      "Agreed to ship the Android build.\n"
                                                      "\n"
                                                      "Key takeaways\n"
                                                      "\u2022 Release on Friday.\n"
                                                      "\u2022 Keep the old cache.\n"
                                                      "\n"
                                                      "Suggested next steps\n"
                                                      "\u2022 You \u2014 Upload the build [critical]\n"
                                                      "\u2022 Alex \u2014 Send the invoice\n"
                                                      "\n"
                                                      "Next meeting\n"
                                                      "Ask one question earlier.\n"
                                                      "\n"
                                                      "Talk split: You 62% \u00b7 Them 38%"));
}

TEST(MeetingCoachRecap, JsonRoundTripKeepsEveryFieldAndEveryKeyIsRequired)
{
    const MeetingCoachRecap recap = fullRecap();
    const QJsonObject json = recap.toJson();
    EXPECT_EQ(json.value("source").toString(), "localModel");
    EXPECT_EQ(MeetingCoachRecap::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object()), recap);

    for (const QString& key : json.keys()) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(MeetingCoachRecap::fromJson(missing)) << key.toStdString();
    }
    const QJsonObject step = json.value("nextSteps").toArray().first().toObject();
    for (const QString& key : step.keys()) {
        QJsonObject broken = json;
        QJsonObject brokenStep = step;
        brokenStep.remove(key);
        broken["nextSteps"] = QJsonArray{brokenStep};
        EXPECT_FALSE(MeetingCoachRecap::fromJson(broken)) << key.toStdString();
    }
    QJsonObject unknownSource = json;
    unknownSource["source"] = "oracle";
    EXPECT_FALSE(MeetingCoachRecap::fromJson(unknownSource));
    for (const double beyondTheReadableDates : {1e14, 3e11, -7e10}) {
        QJsonObject farDate = json;
        farDate["generatedAt"] = beyondTheReadableDates;
        EXPECT_FALSE(MeetingCoachRecap::fromJson(farDate)) << beyondTheReadableDates;
    }
}

TEST(MeetingCoachContext, MainCounterpartAndKnownNames)
{
    EXPECT_EQ(coachContext().mainCounterpart(), "Them");
    EXPECT_EQ(coachContext().knownNames(), (QStringList{"You", "Them"}));
    EXPECT_EQ(coachContext({}, {}, QString()).knownNames(), (QStringList{"You", "Them"}));
    EXPECT_EQ(coachContext({"Alex", "Sam"}, {}, QString("Brightmoor")).knownNames(),
              (QStringList{"You", "Alex", "Sam", "Brightmoor"}));
    EXPECT_EQ(coachContext({"Alex"}).knownName("ALEX"), QString("Alex"));
    EXPECT_FALSE(coachContext({"Alex"}).knownName("Alexa"));
}

TEST(MeetingCoachLabels, CounterpartNameFromAMeetingRoomTitle)
{
    const struct {
        QString title;
        std::optional<QString> name;
    } cases[] = {
        {"Alex's Zoom Meeting", QString("Alex")},
        {"alex's meeting", QString("alex")},
        {"Alex's  Teams   Meeting", QString("Alex")},
        {"  Jo Smith's Google Meeting  ", QString("Jo Smith")},
        {"Alex's Microsoft meeting notes", QString("Alex")},
        {"Alex\u2019s Zoom Meeting", std::nullopt},  // a typographic apostrophe is not the pattern's
        {"Weekly sync", std::nullopt},
        {"Me's Meeting", std::nullopt},
        {"A's Meeting", std::nullopt},
        {"Alex's Webex Meeting", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingCoach::counterpartName(c.title), c.name) << c.title.toStdString();
}

TEST(MeetingCoachLabels, RelabelReplacesTranscriptLabelsInOrder)
{
    const struct {
        QStringList counterparts;
        QString text;
        QString relabelled;
    } cases[] = {
        {{}, "Met Them and you and Them", "Met Them and You and Them"},
        {{}, "Casey and Them agreed", "You and Them agreed"},
        {{}, "Me and Them 1 will ship it", "You and Them will ship it"},
        {{"Alex"}, "Them 1 agreed", "Alex agreed"},
        {{"Alex"}, "Casey and Them", "Casey and Alex"},
        {{"Alex", "Sam"}, "Me asked Them", "You asked Alex"},
        {{"Alex"}, "Meeting with them, Them2 and Methods", "Meeting with them, Them2 and Methods"},
        {{"A\\1 $0 & co"}, "Them paid", "A\\1 $0 & co paid"},  // names are inserted as they stand
        {{"Casey Harlow"}, "Encourage Casey to summarise earlier", "Next time, you to summarise earlier"},
        {{"Casey Harlow"}, "encourage casey to summarise", "Next time, you to summarise"},
        {{"Alex"}, "Encourage Casey to summarise earlier", "Encourage Casey to summarise earlier"},
        {{"Casey Harlow"}, "Please encourage Casey", "Please encourage Casey"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingCoach::relabel(c.text, coachContext(c.counterparts)), c.relabelled) << c.text.toStdString();
}

TEST(MeetingCoachLabels, DisplayLabelAndOwnerOfASpeaker)
{
    MeetingCoachContext context = coachContext({"Alex"});
    context.youLabel = "Morgan (me)";
    const struct {
        QString label;
        QString display;
        QString owner;
    } cases[] = {
        {"Me", "You", "Morgan (me)"},          {"you", "You", "Morgan (me)"},
        {"me (laptop)", "You", "Morgan (me)"}, {"Them", "Alex", "Alex"},
        {"Them 2", "Alex", "Alex"},            {"Speaker 3", "Speaker 3", "Speaker 3"},
        {"Mel", "Mel", "Mel"},                 {"Theme", "Alex", "Alex"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeetingCoach::displaySpeakerLabel(c.label, context), c.display) << c.label.toStdString();
        EXPECT_EQ(MeetingCoach::ownerForSpeaker(c.label, context), c.owner) << c.label.toStdString();
    }
}
