#include "CoachTestMeetings.h"
#include "EventLoop.h"
#include "TestHome.h"
#include "companion/MeetingCoachOnDeviceGenerator.h"
#include "core/AppPaths.h"
#include "core/DiagnosticsLogger.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace vesk;
using test::coachContext;

namespace {

QStringList instructionLines(const MeetingCoachContext& context, int you, int them)
{
    return MeetingCoachOnDeviceGenerator::instructions(context, you, them).split('\n');
}

}  // namespace

TEST(MeetingCoachOnDevice, SpeakerLegendNamesTheCounterparts)
{
    EXPECT_EQ(coachContext().speakerLegend(),
              QStringLiteral("Speaker labels in the transcript:\n"
                             "- \"Me\" = You (the person recording in Vesk)\n"
                             "- \"Them\" / \"Them 1\" = the other participant(s)"));
    EXPECT_EQ(coachContext({"Alex", "Sam"}).speakerLegend().split('\n').last(),
              QStringLiteral("- \"Them\" / \"Them 1\" = Alex, Sam (never call You by this name)"));
}

TEST(MeetingCoachOnDevice, FocusLineByTitleAndClient)
{
    const QString adsFocus = "Primary focus: Meta/Facebook ads, pixel, Events Manager, datasets, lead tracking, and CRM "
                             "integrations \u2014 ignore personal chat and unrelated tangents.";
    const struct {
        QString title;
        std::optional<QString> client;
        QString focus;
    } cases[] = {
        {"Meta ads review", QString("Brightmoor"), adsFocus},
        {"Uploads review", std::nullopt, adsFocus},
        {"Weekly sync", QString("Brightmoor"),
         "Primary focus: deliverables for Brightmoor discussed in this meeting \u2014 ignore unrelated personal or "
         "social chat."},
        {"", QString(""), "Primary focus: project decisions and owned next steps."},
        {"Weekly sync", QString(""),
         "Primary focus: the purpose of \"Weekly sync\" \u2014 decisions and owned next steps, not side chat."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coachContext({}, c.title, c.client).focusLine(), c.focus) << c.title.toStdString();
}

TEST(MeetingCoachOnDevice, InstructionsCarryTheLabelsSplitAndTitle)
{
    const QStringList named = instructionLines(coachContext({"Alex", "Sam"}, "Weekly sync", QString("Brightmoor")), 62, 38);
    ASSERT_EQ(named.size(), 24);  // the legend is three lines
    EXPECT_EQ(named[0], "You are Meeting Coach for Vesk Assistant. Write a project meeting review.");
    EXPECT_EQ(named[1], "");
    EXPECT_EQ(named[4], "- \"Them\" / \"Them 1\" = Alex, Sam (never call You by this name)");
    EXPECT_TRUE(named[5].startsWith("Primary focus: deliverables for Brightmoor"));
    EXPECT_EQ(named[6], "Client / project: Brightmoor.");
    EXPECT_EQ(named[7], "");
    EXPECT_EQ(named[8], "Hard rules:");
    EXPECT_EQ(named[9], "- \"Me\" in the transcript is You. Never call You by the counterpart's name.");
    EXPECT_EQ(named[10],
              "- \"Them\" is Alex. Use \"Alex\" or \"You\" as owners \u2014 never \"Me\", \"Them\", or combined labels.");
    EXPECT_EQ(named[16], "- Summary: 1\u20132 sentences about decisions made.");
    EXPECT_EQ(named[18], "- Next steps: concrete owned tasks only for You or Alex.");
    EXPECT_EQ(named[21], "");
    EXPECT_EQ(named[22], "Talk split estimate: You 62% \u00b7 Alex 38%.");
    EXPECT_EQ(named[23], "Meeting title: Weekly sync.");

    const QStringList anonymous = instructionLines(coachContext(), 62, 38);
    EXPECT_EQ(anonymous[6], "");  // no client
    EXPECT_EQ(anonymous[22], "Talk split estimate: You 62% \u00b7 Them 38%.");
    EXPECT_EQ(anonymous[23], "Meeting title: Untitled meeting.");
    EXPECT_EQ(anonymous[5], "Primary focus: project decisions and owned next steps.");

    const QStringList emptyClient = instructionLines(coachContext({}, "Weekly sync", QString("")), 50, 50);
    EXPECT_EQ(emptyClient[6], "Client / project: .");
    EXPECT_TRUE(emptyClient[5].startsWith("Primary focus: the purpose of"));
    EXPECT_FALSE(MeetingCoachOnDeviceGenerator::instructions(coachContext(), 1, 99).endsWith('\n'));
}

TEST(MeetingCoachOnDevice, DraftConversionFillsOwnerAndPriorityDefaultsOnly)
{
    MeetingCoachDraft draft;
    draft.summary = "  Agreed on the release.  ";
    draft.keyTakeaways = {"  Ship Friday  ", " \n ", "", "Keep the cache"};
    draft.nextSteps = {{"   ", "Upload the build", ""}, {" Alex ", "Send the invoice", "urgent"},
                       {"Them", "Check the page", "low"}};
    draft.coachingTip = "Ask earlier.";
    const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(11, 0), Qt::UTC);
    const MeetingCoachRecap recap =
        MeetingCoachOnDeviceGenerator::recapFromDraft(draft, coachContext({"Alex"}), 70, 30, now);
    EXPECT_EQ(recap.summary, draft.summary);
    EXPECT_EQ(recap.keyTakeaways, (QStringList{"  Ship Friday  ", "Keep the cache"}));
    ASSERT_EQ(recap.nextSteps.size(), 3);
    EXPECT_EQ(recap.nextSteps[0].owner, "You");
    EXPECT_EQ(recap.nextSteps[0].priority, "normal");
    EXPECT_EQ(recap.nextSteps[1].owner, " Alex ");
    EXPECT_EQ(recap.nextSteps[1].priority, "urgent");
    EXPECT_EQ(recap.nextSteps[2].owner, "Them");
    EXPECT_EQ(recap.nextSteps[2].task, "Check the page");
    EXPECT_FALSE(recap.nextSteps[0].id.isNull());
    EXPECT_NE(recap.nextSteps[0].id, recap.nextSteps[1].id);
    EXPECT_EQ(recap.coachingTip, "Ask earlier.");
    EXPECT_EQ(recap.youTalkPercent, 70);
    EXPECT_EQ(recap.themTalkPercent, 30);
    EXPECT_EQ(recap.generatedAt, now);
    EXPECT_EQ(recap.source, MeetingCoachRecap::Source::localModel);
}

TEST(MeetingCoachOnDevice, NothingWithoutAModelOrExcerpts)
{
    test::ScriptedCoachModel model;
    model.answer.draft = MeetingCoachDraft{"Agreed.", {}, {}, {}};
    using ModelNotUsed = MeetingCoachRecap::ModelNotUsed;
    MeetingCoachOnDeviceGenerator generator(model);
    const MeetingCoachOnDeviceGenerator::Outcome blank =
        test::runTask(generator.generate(" \n\t ", coachContext(), 50, 50));
    EXPECT_FALSE(blank.recap);
    EXPECT_EQ(blank.notUsed, ModelNotUsed::nothingToRead);
    EXPECT_EQ(model.requests, 0);
    model.available = false;
    const MeetingCoachOnDeviceGenerator::Outcome unreachable =
        test::runTask(generator.generate("09:00 You: ship it", coachContext(), 50, 50));
    EXPECT_FALSE(unreachable.recap);
    EXPECT_EQ(unreachable.notUsed, ModelNotUsed::unreachable);
    EXPECT_EQ(model.requests, 0);

    // No model to choose: nothing to excuse.
    UnavailableMeetingCoachModel unavailable;
    MeetingCoachOnDeviceGenerator linuxGenerator(unavailable);
    const MeetingCoachOnDeviceGenerator::Outcome none =
        test::runTask(linuxGenerator.generate("09:00 You: ship it", coachContext(), 50, 50));
    EXPECT_FALSE(none.recap);
    EXPECT_EQ(none.notUsed, ModelNotUsed::none);
}

TEST(MeetingCoachOnDevice, AnAnswerIsConvertedAndTheExcerptsAreSentAsTheyCame)
{
    test::ScriptedCoachModel model;
    model.answer.draft = MeetingCoachDraft{"Agreed to ship.", {"Ship Friday"}, {{"", "Upload", ""}}, "Ask earlier."};
    MeetingCoachOnDeviceGenerator generator(model);
    const std::optional<MeetingCoachRecap> recap =
        test::runTask(generator.generate("\n09:00 You: ship it \n", coachContext({"Alex"}, "Sync"), 55, 45)).recap;
    ASSERT_TRUE(recap);
    EXPECT_EQ(model.requests, 1);
    EXPECT_EQ(model.lastPrompt, "Project-focused transcript excerpts:\n\n09:00 You: ship it \n");
    EXPECT_EQ(model.lastInstructions, MeetingCoachOnDeviceGenerator::instructions(coachContext({"Alex"}, "Sync"), 55, 45));
    EXPECT_EQ(recap->summary, "Agreed to ship.");
    EXPECT_EQ(recap->nextSteps.first().owner, "You");
    EXPECT_EQ(recap->youTalkPercent, 55);
    EXPECT_EQ(recap->source, MeetingCoachRecap::Source::localModel);
}

TEST(MeetingCoachOnDevice, AFailureIsWrittenToTheMeetingsDiagnosticsLog)
{
    test::TestHome home;
    const QString meetingID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    DiagnosticsLogger::shared().startSession(meetingID);
    test::ScriptedCoachModel model;
    model.answer.errorDescription = QString(170, QLatin1Char('e'));
    MeetingCoachOnDeviceGenerator generator(model);
    EXPECT_FALSE(test::runTask(generator.generate("09:00 You: ship it", coachContext(), 50, 50)).recap);
    DiagnosticsLogger::shared().endSession();
    DiagnosticsLogger::shared().waitForIdle();

    QFile file(AppPaths::dataRoot() + QStringLiteral("/Diagnostics/") + DiagnosticsLogger::fileNameFor(meetingID));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList notes;
    for (const QJsonValue& event : QJsonDocument::fromJson(file.readAll()).array())
        notes << event.toObject().value("note").toString();
    EXPECT_TRUE(notes.contains("meeting_coach_on_device_failed error=" + QString(160, QLatin1Char('e'))))
        << notes.join('\n').toStdString();
}
