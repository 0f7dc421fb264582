// The coach's language model on a model server on this computer, against the fake local model server: what is
// sent, what comes back, and every way the review falls back to the rule-based one.
#include "CoachTestMeetings.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeLocalModelServer.h"
#include "GuiHeartbeat.h"
#include "TestHome.h"
#include "companion/LocalModelAddress.h"
#include "companion/LocalModelServer.h"
#include "companion/MeetingCoachChatCompletion.h"
#include "companion/MeetingCoachCompanion.h"
#include "companion/MeetingCoachLocalModel.h"
#include "companion/MeetingCoachModelSettings.h"
#include "core/AppPaths.h"
#include "core/DiagnosticsLogger.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QUuid>

using namespace vesk;
using namespace std::chrono_literals;
using test::coachContext;
using test::FakeLocalModelServer;
using test::line;

namespace {

const QString kLocalModelName = QStringLiteral("llama3.2:latest");

const QList<MeetingCoachEntry> localModelShippingMeeting{
    line("Me", "We should deploy the android app to google play on Friday", 0),
    line("Them", "I'll send the store screenshots and the photos tomorrow", 1),
};

QString localModelDraftContent(const QString& summary)
{
    const QJsonArray steps{
        QJsonObject{{"owner", "Them"}, {"task", "Send the store screenshots"}, {"priority", "normal"}},
                           QJsonObject{{"owner", ""}, {"task", "Upload the build"}, {"priority", "critical"}}};
    const QJsonObject draft{{"summary", summary},
                            {"keyTakeaways",
                             QJsonArray{"Release on Friday.", " ", "Screenshots come from Them.", "Photos are ready."}},
                            {"nextSteps", steps},
                            {"coachingTip", "Confirm owners before you wrap."}};
    return QString::fromUtf8(QJsonDocument(draft).toJson(QJsonDocument::Compact));
}

const QString kLocalModelAcceptedSummary = QStringLiteral("Agreed to deploy the Android app to Google Play on Friday.");

// A port on this computer where nothing listens: bound, then released.
quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

class LocalModelCoachTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << "the fake local model server could not listen";
        server.setModels({QStringLiteral("qwen2.5:7b"), kLocalModelName});
        MeetingCoachModelSettings::setServerAddress(server.address());
        MeetingCoachModelSettings::setModelName(QStringLiteral("llama3.2"));
    }

    MeetingCoachRecap review(CancellationToken cancel = {})
    {
        return test::runTask(coach.generateRecap(localModelShippingMeeting, coachContext({"Alex"}), std::move(cancel)));
    }

    // The coach's notes in one meeting's diagnostics log written while `work` runs.
    QStringList diagnosticsDuring(const std::function<void()>& work)
    {
        const QString meetingID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        DiagnosticsLogger::shared().startSession(meetingID);
        work();
        DiagnosticsLogger::shared().endSession();
        DiagnosticsLogger::shared().waitForIdle();
        QFile file(AppPaths::dataRoot() + QStringLiteral("/Diagnostics/") + DiagnosticsLogger::fileNameFor(meetingID));
        QStringList notes;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QJsonValue& event : QJsonDocument::fromJson(file.readAll()).array()) {
                const QString note = event.toObject().value("note").toString();
                if (note.startsWith(QLatin1String("meeting_coach")))
                    notes << note;
            }
        }
        return notes;
    }

    test::TestHome home;  // the settings and the diagnostics logs
    FakeLocalModelServer server;
    MeetingCoachCompanion coach;  // with the model of the settings
};

}  // namespace

TEST(LocalModelAddress, OnlyThisComputerIsAccepted)
{
    const struct {
        QString text;
        bool accepted;
    } cases[] = {
        {"", true},  // the default, Ollama's
        {"http://127.0.0.1:11434", true},
        {"http://127.4.5.6:8080", true},
        {"http://[::1]:8080", true},
        {"http://LOCALHOST:8080/v1", true},
        {"https://localhost", true},
        {"http://192.168.1.20:11434", false},
        {"http://10.0.0.1", false},
        {"http://models.example.com", false},
        {"http://127.0.0.1.example.com", false},
        {"http://localhost.example.com", false},
        {"ftp://127.0.0.1", false},
        {"127.0.0.1:11434", false},
        {"not an address", false},
    };
    for (const auto& c : cases) {
        const LocalModelAddress::Checked checked = LocalModelAddress::check(c.text);
        EXPECT_EQ(checked.url.has_value(), c.accepted) << c.text.toStdString();
        EXPECT_EQ(checked.refusal.isEmpty(), c.accepted) << c.text.toStdString();
    }
    EXPECT_EQ(LocalModelAddress::check("").url->toString(), "http://127.0.0.1:11434");
    EXPECT_EQ(LocalModelAddress::check("http://192.168.1.20:11434").refusal,
              "Only a model server on this computer is used, so that transcripts stay here: 192.168.1.20 is not this "
              "computer.");
}

TEST(LocalModelServer, EndpointsAndListedNames)
{
    EXPECT_EQ(LocalModelServer::endpoint(QUrl("http://127.0.0.1:11434"), "/v1/models").toString(),
              "http://127.0.0.1:11434/v1/models");
    EXPECT_EQ(LocalModelServer::endpoint(QUrl("http://127.0.0.1:8080/v1/"), "/v1/chat/completions").toString(),
              "http://127.0.0.1:8080/v1/chat/completions");
    EXPECT_EQ(LocalModelServer::listedName({"llama3.2:latest"}, "llama3.2"), QString("llama3.2:latest"));
    EXPECT_EQ(LocalModelServer::listedName({"llama3.2:1b"}, "llama3.2:1b"), QString("llama3.2:1b"));
    EXPECT_FALSE(LocalModelServer::listedName({"llama3.2:1b"}, "llama3.2"));
}

TEST_F(LocalModelCoachTest, TheRequestCarriesTheInstructionsPromptAndDraftSchemaOnly)
{
    server.answerWithContent(localModelDraftContent(kLocalModelAcceptedSummary));
    review();
    ASSERT_EQ(server.chatRequests().size(), 1);
    const test::RecordedRequest request = server.chatRequests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_TRUE(request.header("content-type").startsWith("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const MeetingCoachContext context = coachContext({"Alex"});

    const auto at = [&body](const QStringList& path) {
        QJsonValue value = body;
        for (const QString& step : path) {
            bool isIndex = false;
            const int index = step.toInt(&isIndex);
            value = isIndex ? value.toArray().at(index) : value.toObject().value(step);
        }
        return value;
    };
    const QString schema = "response_format/json_schema/schema/";
    const QString step = schema + "properties/nextSteps/items/";
    const struct {
        QString path;
        QJsonValue expected;
    } cases[] = {
        {"model", "llama3.2"},
        {"stream", false},
        {"messages/0/role", "system"},
        {"messages/1/role", "user"},
        {"response_format/type", "json_schema"},
        {"response_format/json_schema/name", "Draft"},
        {"response_format/json_schema/strict", true},
        {schema + "type", "object"},
        {schema + "additionalProperties", false},
        {schema + "required", QJsonArray{"summary", "keyTakeaways", "nextSteps", "coachingTip"}},
        {schema + "properties/summary/type", "string"},
        {schema + "properties/summary/description",
         "One or two sentences summarising decisions and technical work \u2014 not raw transcript quotes, side chat, "
         "or unrelated topics."},
        {schema + "properties/keyTakeaways/type", "array"},
        {schema + "properties/keyTakeaways/items/type", "string"},
        {schema + "properties/keyTakeaways/description",
         "3-6 concrete takeaways rewritten in your own words. No ASR fragments, noise tokens, or tangents."},
        {schema + "properties/nextSteps/type", "array"},
        {schema + "properties/nextSteps/description",
         "Action items with owners You or the named counterpart only \u2014 never invent names like Quentin."},
        {schema + "properties/coachingTip/description",
         "One short coaching tip aimed at You (the recorder), about talk time or follow-through on THIS meeting's "
         "topic."},
        {step + "type", "object"},
        {step + "required", QJsonArray{"owner", "task", "priority"}},
        {step + "additionalProperties", false},
        {step + "properties/owner/description",
         "Owner: exactly 'You' for the recorder, or the counterpart's real name. Never 'Me', 'Them', or 'Casey and "
         "Them'."},
        {step + "properties/task/description", "The concrete project task to do."},
        {step + "properties/priority/description", "critical, normal, or low"},
        {step + "properties/priority/type", "string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(c.path.split('/')), c.expected) << c.path.toStdString();

    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("content").toString(),
              MeetingCoachOnDeviceGenerator::instructions(context, 55, 45));
    const QString prompt = messages[1].toObject().value("content").toString();
    EXPECT_TRUE(prompt.startsWith("Project-focused transcript excerpts:\n"));
    EXPECT_TRUE(prompt.contains("Alex: I'll send the store screenshots"));
    // No sampling options: the server's defaults hold.
    EXPECT_EQ(QStringList(body.keys()), (QStringList{"messages", "model", "response_format", "stream"}));
    EXPECT_EQ(body.value("response_format").toObject().value("json_schema").toObject().keys(),
              (QStringList{"name", "schema", "strict"}));
    // The properties are sent in the order the model is to fill them.
    const QByteArray& raw = request.body;
    EXPECT_LT(raw.indexOf("\"summary\":{"), raw.indexOf("\"keyTakeaways\":{"));
    EXPECT_LT(raw.indexOf("\"keyTakeaways\":{"), raw.indexOf("\"nextSteps\":{"));
    EXPECT_LT(raw.indexOf("\"nextSteps\":{"), raw.indexOf("\"coachingTip\":{"));
    EXPECT_LT(raw.indexOf("\"owner\":{"), raw.indexOf("\"task\":{"));
    EXPECT_LT(raw.indexOf("\"task\":{"), raw.indexOf("\"priority\":{"));
}

TEST_F(LocalModelCoachTest, TheModelsReviewIsUsedWhenItPassesTheAcceptanceCheck)
{
    server.answerWithContent(localModelDraftContent(kLocalModelAcceptedSummary));
    const MeetingCoachRecap recap = review();
    EXPECT_EQ(recap.source, MeetingCoachRecap::Source::localModel);
    EXPECT_EQ(recap.summary, kLocalModelAcceptedSummary);
    EXPECT_EQ(recap.keyTakeaways,
              (QStringList{"Release on Friday.", "Screenshots come from Alex.", "Photos are ready."}));
    ASSERT_EQ(recap.nextSteps.size(), 2);
    EXPECT_EQ(recap.nextSteps[0].owner, "Alex");
    EXPECT_EQ(recap.nextSteps[1].owner, "You");
    EXPECT_EQ(recap.nextSteps[1].priority, "critical");
    EXPECT_EQ(recap.youTalkPercent, 55);
}

TEST_F(LocalModelCoachTest, AModelReviewThatFailsTheAcceptanceCheckGivesWayToTheRuleBasedOne)
{
    server.answerWithContent(
        localModelDraftContent("As said: we should deploy the android app to google play on Friday."));
    const MeetingCoachRecap recap = review();
    EXPECT_EQ(server.chatRequests().size(), 1);
    EXPECT_EQ(recap.source, MeetingCoachRecap::Source::heuristic);
}

TEST_F(LocalModelCoachTest, AnAnswerThatIsNotTheSchemaIsLoggedAndTheRuleBasedReviewRuns)
{
    const auto chat = [](const QJsonObject& message) {
        return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}})
            .toJson(QJsonDocument::Compact);
    };
    QJsonObject missingTip =
        QJsonDocument::fromJson(localModelDraftContent(kLocalModelAcceptedSummary).toUtf8()).object();
    missingTip.remove("coachingTip");
    QJsonObject numberedSteps = missingTip;
    numberedSteps.insert("coachingTip", "Ask earlier.");
    numberedSteps.insert("nextSteps", QJsonArray{1, 2});
    QJsonObject numberedTakeaways = numberedSteps;
    numberedTakeaways.insert("nextSteps", QJsonArray{});
    numberedTakeaways.insert("keyTakeaways", QJsonArray{"Ship it.", 2});
    const struct {
        QByteArray body;
        QString logged;
    } cases[] = {
        {chat({{"role", "assistant"}, {"content", "Sure! Here is your review: the team agreed to ship."}}),
         "The model's answer is not the review's structure: it is not JSON."},
        {chat({{"role", "assistant"}, {"content", QString::fromUtf8(QJsonDocument(missingTip).toJson())}}),
         "The model's answer is not the review's structure: coachingTip is missing."},
        {chat({{"role", "assistant"}, {"content", QString::fromUtf8(QJsonDocument(numberedSteps).toJson())}}),
         "The model's answer is not the review's structure: nextSteps[0] is of another type."},
        {chat({{"role", "assistant"}, {"content", QString::fromUtf8(QJsonDocument(numberedTakeaways).toJson())}}),
         "The model's answer is not the review's structure: keyTakeaways[1] is of another type."},
        {chat({{"role", "assistant"}, {"content", QJsonValue::Null}, {"refusal", "I can't help with that."}}),
         "The model refused: I can't help with that."},
        {"{\"choices\":[]}", "The model server answered without a choice."},
        {"<html>busy</html>", "The model's answer is not the review's structure: it is not JSON."},
    };
    for (const auto& c : cases) {
        server.answerWithBody(c.body);
        std::optional<MeetingCoachRecap> recap;
        const QStringList notes = diagnosticsDuring([&] { recap = review(); });
        ASSERT_TRUE(recap);
        EXPECT_EQ(recap->source, MeetingCoachRecap::Source::heuristic) << c.body.toStdString();
        ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
        EXPECT_TRUE(notes.first().startsWith("meeting_coach_on_device_failed error=" + c.logged))
            << notes.first().toStdString();
        EXPECT_LE(notes.first().size(), QString("meeting_coach_on_device_failed error=").size() + 160);
    }
}

TEST_F(LocalModelCoachTest, WithoutAUsableServerOrModelTheRuleBasedReviewRunsAndTheGuiKeepsBeating)
{
    const QString noServer = QStringLiteral("http://127.0.0.1:%1").arg(unusedLoopbackPort());
    const struct {
        const char* name;
        QString address;
        QString model;
        QString contentOfAnswer;
        qsizetype chatRequests;
    } cases[] = {
        {"no model chosen", server.address(), "", localModelDraftContent(kLocalModelAcceptedSummary), 0},
        {"no server", noServer, "llama3.2", localModelDraftContent(kLocalModelAcceptedSummary), 0},
        {"unknown model", server.address(), "mistral", localModelDraftContent(kLocalModelAcceptedSummary), 0},
        // An acceptable review, padded with blanks that JSON allows: only the size limit refuses it.
        {"a 2 MiB answer", server.address(), "llama3.2",
         localModelDraftContent(kLocalModelAcceptedSummary) + QString(2 * 1024 * 1024, QLatin1Char(' ')), 1},
    };
    for (const auto& c : cases) {
        server.answerWithContent(c.contentOfAnswer);
        MeetingCoachModelSettings::setServerAddress(c.address);
        MeetingCoachModelSettings::setModelName(c.model);
        const qsizetype chatsBefore = server.chatRequests().size();
        test::GuiHeartbeat heartbeat;
        const MeetingCoachRecap recap = review();
        EXPECT_EQ(recap.source, MeetingCoachRecap::Source::heuristic) << c.name;
        EXPECT_EQ(server.chatRequests().size() - chatsBefore, c.chatRequests) << c.name;
        EXPECT_TRUE(heartbeat.keptBeating()) << c.name << ": the GUI thread stood still for "
                                             << heartbeat.longestGapMs() << " ms";
    }
    // No model chosen: the server is not even asked for its list.
    MeetingCoachModelSettings::setServerAddress(server.address());
    MeetingCoachModelSettings::setModelName("");
    const qsizetype before = server.requests().size();
    review();
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(LocalModelCoachTest, AnAddressOffThisComputerIsRefusedWithoutARequest)
{
    const QStringList offThisComputer{QStringLiteral("http://192.0.2.7:11434"),
                                      QStringLiteral("http://models.example.com")};
    for (const QString& address : offThisComputer) {
        MeetingCoachModelSettings::setServerAddress(address);
        // A refused address ends the check at once: no request was ever made, so nothing is awaited.
        QCoro::Task<LocalModelServer::Status> checking = LocalModelServer::check(address, "llama3.2");
        ASSERT_TRUE(checking.isReady()) << address.toStdString();
        const LocalModelServer::Status status = test::runTask(std::move(checking));
        EXPECT_EQ(status.state, LocalModelServer::Status::State::refused);
        EXPECT_TRUE(status.sentence.startsWith("Only a model server on this computer is used"))
            << address.toStdString();
        MeetingCoachLocalModel model;
        QCoro::Task<bool> available = model.isAvailable({});
        ASSERT_TRUE(available.isReady());
        EXPECT_FALSE(test::runTask(std::move(available)));
        EXPECT_EQ(review().source, MeetingCoachRecap::Source::heuristic);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LocalModelCoachTest, ANeverAnsweringServerEndsAtTheDeadlineOrWhenTheMeetingChanges)
{
    test::FakeClock clock;
    for (const bool meetingChanges : {false, true}) {
        server.neverAnswer();
        const qsizetype chatsBefore = server.chatRequests().size();
        const CancellationToken cancel;
        std::optional<MeetingCoachRecap> recap;
        auto drive = [](QCoro::Task<MeetingCoachRecap> task, std::optional<MeetingCoachRecap>& out) -> QCoro::Task<> {
            MeetingCoachRecap written = co_await task;
            out = written;
        };
        test::GuiHeartbeat heartbeat;
        QCoro::Task<> running =
            drive(coach.generateRecap(localModelShippingMeeting, coachContext({"Alex"}), cancel), recap);
        ASSERT_TRUE(test::waitUntil([&] { return server.chatRequests().size() > chatsBefore; }, 60s));
        clock.advance(LocalModelServer::answerDeadline - 1s);
        test::waitUntil([] { return false; }, 200ms);
        EXPECT_FALSE(recap) << "ended before its deadline";
        if (meetingChanges)
            cancel.cancel();
        else
            clock.advance(2s);
        ASSERT_TRUE(test::waitUntil([&] { return recap.has_value(); }, 60s)) << meetingChanges;
        EXPECT_EQ(recap->source, MeetingCoachRecap::Source::heuristic);
        EXPECT_TRUE(heartbeat.keptBeating());
    }
}
