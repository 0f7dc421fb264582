// The coach's language model on a model server on this computer, against the fake local model server: what is
// sent, what comes back, and every way the review falls back to the rule-based one.
#include "BannerServer.h"
#include "CloseDelimitedServer.h"
#include "CoachTestMeetings.h"
#include "EndlessAnswerServer.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeLocalModelServer.h"
#include "GuiHeartbeat.h"
#include "KeyWantingModelServer.h"
#include "ResidentMemory.h"
#include "TestHome.h"
#include "companion/LocalModelAddress.h"
#include "companion/LocalModelLastReview.h"
#include "companion/LocalModelServer.h"
#include "companion/MeetingCoachChatCompletion.h"
#include "companion/MeetingCoachCompanion.h"
#include "companion/MeetingCoachLocalModel.h"
#include "companion/MeetingCoachModelSettings.h"
#include "companion/views/MeetingCoachPanelView.h"
#include "core/AppPaths.h"
#include "core/DiagnosticsLogger.h"
#include "core/NetworkSession.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QUuid>
#include <algorithm>

using namespace vesk;
using namespace std::chrono_literals;
using test::coachContext;
using test::FakeLocalModelServer;
using test::line;
using ModelNotUsed = MeetingCoachRecap::ModelNotUsed;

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

// How long the server may take to its first piece of the review asked for in `request`.
Clock::Duration firstPieceDeadlineOf(const test::RecordedRequest& request)
{
    const QJsonArray messages = QJsonDocument::fromJson(request.body).object().value("messages").toArray();
    return LocalModelServer::firstPieceDeadline(messages.at(0).toObject().value("content").toString(),
                                                messages.at(1).toObject().value("content").toString());
}

// A status line with the bounds of the last review asked of `server` in place of their marks: "{first piece}" (the
// wait for the answer's first piece) and "{whole exchange}" (that wait and the writing), in whole seconds.
QString withReviewBounds(QString line, const test::FakeLocalModelServer& server)
{
    if (server.chatRequests().isEmpty())
        return line;
    const Clock::Duration firstPiece = firstPieceDeadlineOf(server.chatRequests().last());
    const auto seconds = [](Clock::Duration bound) {
        return QString::number(std::chrono::ceil<std::chrono::seconds>(bound).count());
    };
    return line.replace(QStringLiteral("{first piece}"), seconds(firstPiece))
        .replace(QStringLiteral("{whole exchange}"), seconds(firstPiece + LocalModelServer::writingDeadline));
}

// What of the review's answer the program holds so far (it reads the answer only once it is whole); -1 once there
// is no review under way.
qint64 reviewBytesReceived()
{
    for (QNetworkReply* reply : NetworkSession::manager().findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
        if (reply->isRunning() && reply->url().path() == FakeLocalModelServer::chatPath)
            return reply->bytesAvailable();
    }
    return -1;
}

// A whole meeting: enough project talk to fill the excerpts' budget, as a long English meeting does.
QList<MeetingCoachEntry> longShippingMeeting()
{
    QList<MeetingCoachEntry> meeting = localModelShippingMeeting;
    for (int i = 0; i < 200; ++i)
        meeting.append(line(i % 2 ? "Them" : "Me",
                            QStringLiteral("For release %1 we deploy the android build to the staging server, then "
                                           "review crash report %2 with the api team before the store upload")
                                .arg(i)
                                .arg(1000 + i),
                            2 + i));
    return meeting;
}

class LocalModelCoachTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An earlier test's server may have had this one's port, and its failed review is not this server's.
        LocalModelLastReview::shared().forgetAll();
        ASSERT_TRUE(server.start()) << "the fake local model server could not listen";
        server.setModels({QStringLiteral("qwen2.5:7b"), kLocalModelName});
        MeetingCoachModelSettings::setServerAddress(server.address());
        MeetingCoachModelSettings::setModelName(QStringLiteral("llama3.2"));
    }

    MeetingCoachRecap review(CancellationToken cancel = {})
    {
        return test::runTask(coach.generateRecap(localModelShippingMeeting, coachContext({"Alex"}), std::move(cancel)))
            .value();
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
        // Streamed, so that a model writing on a CPU is seen to be alive.
        {"stream", true},
        // A bound on the answer, so a model that never closes its JSON does not write until the context is full.
        {"max_tokens", 1024},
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
    // The instructions for a meeting without title or client, with Alex, 11 words of 20 by the recorder.
    EXPECT_EQ(messages[0].toObject().value("content").toString(),
              QStringLiteral("You are Meeting Coach for Vesk Assistant. Write a project meeting review.\n"
                             "\n"
                             "Speaker labels in the transcript:\n"
                             "- \"Me\" = You (the person recording in Vesk)\n"
                             "- \"Them\" / \"Them 1\" = Alex (never call You by this name)\n"
                             "Primary focus: project decisions and owned next steps.\n"
                             "\n"
                             "\n"
                             "Hard rules:\n"
                             "- \"Me\" in the transcript is You. Never call You by the counterpart's name.\n"
                             "- \"Them\" is Alex. Use \"Alex\" or \"You\" as owners \u2014 never \"Me\", \"Them\", or "
                             "combined labels.\n"
                             "- Synthesise decisions in your own words. NEVER paste long ASR fragments, filler, or "
                             "lines containing kiss/whisper/laughter/sigh.\n"
                             "- Do NOT invent assignees, deadlines, or tasks (e.g. \"Quentin\", \"Contact Meta "
                             "Support\", \"testing in 3 weeks\") unless clearly stated.\n"
                             "- Cover the meeting's actual topic from the title and transcript (app work, "
                             "Meta/pixel/ads/CRM integrations, deploy, etc.).\n"
                             "- IGNORE unrelated personal catch-up and side topics unless the meeting title is "
                             "explicitly about them.\n"
                             "- Do NOT mention church, worship, or festivals unless they appear as the main topic in "
                             "the meeting title.\n"
                             "- Summary: 1\u20132 sentences about decisions made.\n"
                             "- Key takeaways: 3\u20136 rewritten bullets.\n"
                             "- Next steps: concrete owned tasks only for You or Alex.\n"
                             "- Coaching tip: address You about this meeting's topic \u2014 not unrelated prior "
                             "meetings.\n"
                             "- If ASR is messy, infer likely decisions from context; do not dump garbled quotes.\n"
                             "\n"
                             "Talk split estimate: You 55% \u00b7 Alex 45%.\n"
                             "Meeting title: Untitled meeting."));
    const QString prompt = messages[1].toObject().value("content").toString();
    EXPECT_TRUE(prompt.startsWith("Project-focused transcript excerpts:\n"));
    EXPECT_TRUE(prompt.contains("Alex: I'll send the store screenshots"));
    // No sampling options: the server's defaults hold.
    EXPECT_EQ(QStringList(body.keys()), (QStringList{"max_tokens", "messages", "model", "response_format", "stream"}));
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
    const QStringList refused{
        localModelDraftContent("As said: we should deploy the android app to google play on Friday."),
        // Drafts that fit the schema and say nothing, as a small model writes them.
        R"({"summary":"]. ","keyTakeaways":[],"nextSteps":[],"coachingTip":""})",
        R"({"summary":" ","keyTakeaways":["  "],"nextSteps":[],"coachingTip":"Ask more."})",
    };
    for (const QString& content : refused) {
        server.answerWithContent(content);
        const qsizetype before = server.chatRequests().size();
        std::optional<MeetingCoachRecap> recap;
        const QStringList notes = diagnosticsDuring([&] { recap = review(); });
        EXPECT_EQ(server.chatRequests().size() - before, 1) << content.toStdString();
        EXPECT_EQ(recap->source, MeetingCoachRecap::Source::heuristic) << content.toStdString();
        EXPECT_FALSE(recap->summary.trimmed().isEmpty()) << content.toStdString();
        EXPECT_EQ(recap->modelNotUsed, ModelNotUsed::refusedByCheck) << content.toStdString();
        // Refused by the check, not failed: the diagnostics log has no failure to tell.
        EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
    }
}

TEST_F(LocalModelCoachTest, AnAnswerOtherThanAReviewIsLoggedInTheServersOwnWords)
{
    const auto answer = [](int status, const QByteArray& body) { return test::ScriptedResponse::json(status, body); };
    const auto notAModelServer = [&](int status, const QString& ownWords) {
        return QStringLiteral("What answers at %1 is not a model server: it answered with status %2%3, not with the "
                              "API's JSON.")
            .arg(server.address())
            .arg(status)
            .arg(ownWords);
    };
    test::ScriptedResponse redirect;
    redirect.status = 307;
    redirect.headers = {{"Location", "http://127.0.0.1:9/v1/chat/completions"}};
    const QByteArray unfinished =
        R"({"choices":[{"index":0,"finish_reason":"length","message":{"role":"assistant",)"
        R"("content":"{\"summary\":\"Agreed to deploy the Android app to Google Play on Friday, and the store"}}]})";
    const QString reachedBound = "The model's answer reached its bound of 1024 tokens (or the server's context) "
                                 "before the review was complete.";
    // A stream whose review reached its bound, after `lead`: the first piece, then its finish reason and the end.
    const QByteArray firstPiece = R"(data: {"choices":[{"delta":{"content":"{\"summary\":\"Agreed"}}]})";
    const auto streamAtBound = [&](const QByteArray& lead) {
        return answer(200, lead + firstPiece + "\n\n" + R"(data: {"choices":[{"delta":{},"finish_reason":"length"}]})"
                               "\n\ndata: [DONE]\n\n");
    };
    // A stream whose review reached its bound, each chunk with an `error` member of `value`.
    const auto streamWithErrorMember = [&](const QByteArray& value) {
        return answer(200, R"(data: {"choices":[{"delta":{"content":"{\"summary\":\"Agreed"}}],"error":)" + value
                               + "}\n\n" + R"(data: {"choices":[{"delta":{},"finish_reason":"length"}],"error":)"
                               + value + "}\n\ndata: [DONE]\n\n");
    };
    const QString errorInTheStream = "The model server reported an error in the middle of its answer";
    // vLLM's error, in an answer of its own or as a chunk of a stream.
    const QByteArray vllmError = R"({"object":"error","message":"This model's maximum context length is 4096 tokens.",)"
                                 R"("type":"BadRequestError","param":null,"code":400})";
    const struct {
        const char* name;
        test::ScriptedResponse response;
        QString logged;
        ModelNotUsed why = ModelNotUsed::serverError;
    } cases[] = {
        {"llama-server's prompt over its context",
         answer(400, R"({"error":{"code":400,"message":"the request exceeds the available context size, try )"
                     R"(increasing it","type":"exceed_context_size_error","n_prompt_tokens":4180,"n_ctx":4096}})"),
         "The model server answered with status 400: the request exceeds the available context size, try increasing "
         "it."},
        {"llama-server started with --api-key",
         answer(401, R"({"error":{"code":401,"message":"Invalid API Key","type":"authentication_error"}})"),
         "The model server answered with status 401: Invalid API Key. The server wants an API key, and the meeting "
         "coach sends none: start it without one (llama-server without --api-key).", ModelNotUsed::wantsKey},
        {"an error as a plain string", answer(500, R"({"error":"llama runner process has terminated"})"),
         "The model server answered with status 500: llama runner process has terminated."},
        // Error pages and lines of text are not the API's JSON: what answers is not a model server.
        {"an error page in text", test::ScriptedResponse{404, {}, "404 page not found\nsee the docs"},
         notAModelServer(404, " (404 page not found)"), ModelNotUsed::notAModelServer},
        {"an error page in markup",
         test::ScriptedResponse{502, {{"Content-Type", "text/html"}},
                                "<!DOCTYPE html>\n<html>\n<head><TITLE>502 Bad  Gateway</TITLE></head>\n"
                                "<body><h1>Bad Gateway</h1></body>\n</html>"},
         notAModelServer(502, " (502 Bad Gateway)"), ModelNotUsed::notAModelServer},
        {"an error page whose title has named entities",
         test::ScriptedResponse{500, {{"Content-Type", "text/html"}},
                                "<html><head><title>Error &amp; more &lt;oops&gt;</title></head></html>"},
         notAModelServer(500, " (Error & more <oops>)"), ModelNotUsed::notAModelServer},
        {"an error page whose title has numeric entities",
         test::ScriptedResponse{500, {{"Content-Type", "text/html"}},
                                "<html><head><title>It&#39;s gone, it&#x27;s down&#0;</title></head></html>"},
         notAModelServer(500, " (It's gone, it's down)"), ModelNotUsed::notAModelServer},
        {"an error page in markup without a title",
         test::ScriptedResponse{502, {{"Content-Type", "text/html"}}, "<html>\n<body>upstream gone</body>\n</html>"},
         notAModelServer(502, ""), ModelNotUsed::notAModelServer},
        {"a page where the review should be", answer(200, "<html>busy</html>"),
         "What answers at the chosen address is not a model server: its answer is neither the API's JSON nor a "
         "stream of its events.",
         ModelNotUsed::notAModelServer},
        {"an error without words", answer(503, "{}"), "The model server answered with status 503."},
        {"a redirect", redirect,
         "The model server answered with a redirect (status 307), which is not followed: set the address the server "
         "itself listens on.",
         ModelNotUsed::redirected},
        {"an answer cut at its bound", answer(200, unfinished), reachedBound, ModelNotUsed::reachedBound},
        // Streams as the event-stream format has them.
        {"a stream whose lines end in CR alone, an event's lines in CR LF",
         answer(200, firstPiece + "\r\r" + R"(data: {"choices":[{"delta":{},)" + "\r\n"
                         + R"(data: "finish_reason":"length"}]})" + "\r\n\r\ndata: [DONE]\r\r"),
         reachedBound, ModelNotUsed::reachedBound},
        {"a stream that begins with its event's id", streamAtBound("id: 1\n"), reachedBound,
         ModelNotUsed::reachedBound},
        {"a stream that begins with its reconnection time", streamAtBound("retry: 3000\n\n"), reachedBound,
         ModelNotUsed::reachedBound},
        {"a stream that begins with a byte-order mark", streamAtBound("\xEF\xBB\xBF"), reachedBound,
         ModelNotUsed::reachedBound},
        {"a stream cut inside an event",
         answer(200, firstPiece + "\n\n" + R"(data: {"choices":[{"delta":{"content":" to depl)"),
         "The model server's answer broke off before its end.", ModelNotUsed::answerCut},
        {"an error status whose body is a stream",
         answer(500, R"(data: {"error":{"code":500,"message":"llama runner process has terminated"}})" "\n\n"),
         "The model server answered with status 500: llama runner process has terminated."},
        {"vLLM's error chunk in a stream", answer(200, "data: " + vllmError + "\n\ndata: [DONE]\n\n"),
         "The model server reported an error in the middle of its answer: This model's maximum context length is "
         "4096 tokens."},
        // An error member that says nothing is none; any other is the server's error.
        {"chunks whose error is null", streamWithErrorMember("null"), reachedBound, ModelNotUsed::reachedBound},
        {"chunks whose error is false", streamWithErrorMember("false"), reachedBound, ModelNotUsed::reachedBound},
        {"chunks whose error is an empty string", streamWithErrorMember(R"("")"), reachedBound,
         ModelNotUsed::reachedBound},
        {"chunks whose error is an empty object", streamWithErrorMember("{}"), reachedBound,
         ModelNotUsed::reachedBound},
        {"chunks whose error is a string", streamWithErrorMember(R"("out of memory")"),
         errorInTheStream + ": out of memory."},
        {"chunks whose error is true", streamWithErrorMember("true"), errorInTheStream + "."},
        {"chunks whose error is an object", streamWithErrorMember(R"({"message":"slot unavailable"})"),
         errorInTheStream + ": slot unavailable."},
        {"vLLM's error answer", answer(400, vllmError),
         "The model server answered with status 400: This model's maximum context length is 4096 tokens."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answerChatWith(c.response);
        std::optional<MeetingCoachRecap> recap;
        const QStringList notes = diagnosticsDuring([&] { recap = review(); });
        ASSERT_TRUE(recap);
        EXPECT_EQ(recap->source, MeetingCoachRecap::Source::heuristic);
        EXPECT_EQ(recap->modelNotUsed, c.why);
        ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
        const QString expected = "meeting_coach_on_device_failed error=" + c.logged.left(160);
        EXPECT_EQ(notes.first().toStdString(), expected.toStdString());
    }
}

TEST_F(LocalModelCoachTest, AServerThatRefusesReviewsForWantOfAKeyIsNotSimplyReady)
{
    // As llama-server started with --api-key: the list answers, every review is refused.
    server.answerChatWith(test::ScriptedResponse::json(
        401, R"({"error":{"code":401,"message":"Invalid API Key","type":"authentication_error"}})"));
    const auto status = [&] { return test::runTask(LocalModelServer::check(server.address(), "llama3.2")); };
    EXPECT_EQ(status().sentence.toStdString(), "Ready: llama3.2");
    EXPECT_EQ(review().source, MeetingCoachRecap::Source::heuristic);
    const LocalModelServer::Status refused = status();
    EXPECT_EQ(refused.state, LocalModelServer::Status::State::ready);
    EXPECT_EQ(refused.sentence.toStdString(),
              "Ready: llama3.2, but the last review failed. The model server answered with status 401: Invalid API "
              "Key. The server wants an API key, and the meeting coach sends none: start it without one (llama-server "
              "without --api-key).");
    // Started again without its key: the next review goes through and the status is plain again.
    server.answerWithContent(localModelDraftContent(kLocalModelAcceptedSummary));
    EXPECT_EQ(review().source, MeetingCoachRecap::Source::localModel);
    EXPECT_EQ(status().sentence.toStdString(), "Ready: llama3.2");
}

TEST_F(LocalModelCoachTest, EachRequestAfterAReviewRefusedUnreadGetsTheServersAnswerToIt)
{
    // llama-server with --api-key refuses a review before reading its body and keeps the connection open.
    test::KeyWantingModelServer keyed({kLocalModelName});
    ASSERT_TRUE(keyed.start()) << "the key-wanting model server could not listen";
    MeetingCoachModelSettings::setServerAddress(keyed.address());
    const QString refused = "The model server answered with status 401: Invalid API Key. The server wants an API key, "
                            "and the meeting coach sends none: start it without one (llama-server without --api-key).";
    const QStringList refusal{"meeting_coach_on_device_failed error="
                              + refused.left(MeetingCoachOnDeviceGenerator::loggedErrorLength)};
    std::optional<MeetingCoachRecap> recap;
    EXPECT_EQ(diagnosticsDuring([&] { recap = review(); }), refusal);
    EXPECT_EQ(keyed.chatRequests(), 1);
    EXPECT_EQ(recap->source, MeetingCoachRecap::Source::heuristic);
    EXPECT_EQ(recap->modelNotUsed, ModelNotUsed::wantsKey);

    // The status line right after: what the server answered to the review, not to a leftover of it.
    const LocalModelServer::Status status = test::runTask(LocalModelServer::check(keyed.address(), "llama3.2"));
    EXPECT_EQ(status.state, LocalModelServer::Status::State::ready);
    EXPECT_EQ(status.sentence.toStdString(), "Ready: llama3.2, but the last review failed. " + refused.toStdString());
    // A second review within the server's keep-alive is asked and refused for the same reason, not dropped.
    EXPECT_EQ(diagnosticsDuring([&] { recap = review(); }), refusal);
    EXPECT_EQ(keyed.chatRequests(), 2);
    EXPECT_EQ(recap->modelNotUsed, ModelNotUsed::wantsKey);
    EXPECT_EQ(keyed.unreadableRequests(), 0);
}

TEST_F(LocalModelCoachTest, TheStatusLineSaysWhatTheServerAnswered)
{
    const QString at = server.address();
    const auto list = [](const QByteArray& body) { return test::ScriptedResponse::json(200, body); };
    // As llama-server lists the model it loaded, started with -m and with --alias.
    const QByteArray llamaServerList =
        R"({"models":[{"name":"/home/user/models/tiny-llama.gguf","model":"/home/user/models/tiny-llama.gguf"}],)"
        R"("object":"list","data":[{"id":"/home/user/models/tiny-llama.gguf","object":"model",)"
        R"("created":1797263945,"owned_by":"llamacpp","meta":{"vocab_type":1,"n_vocab":32000,"n_ctx_train":4096}}]})";
    const QByteArray aliasList =
        R"({"object":"list","data":[{"id":"qwen2.5-7b","object":"model","owned_by":"llamacpp"}]})";
    test::ScriptedResponse redirect;
    redirect.status = 301;
    redirect.headers = {{"Location", "http://127.0.0.1:9/v1/models"}};
    using State = LocalModelServer::Status::State;
    const struct {
        const char* name;
        std::optional<test::ScriptedResponse> listAnswer;
        QString typed;
        State state;
        QString sentence;
    } cases[] = {
        {"a listed model", std::nullopt, "llama3.2", State::ready, "Ready: llama3.2"},
        {"a model the server does not have", std::nullopt, "mistral", State::unknownModel,
         "The server has no model named mistral."},
        {"Ollama before a model is pulled", list(R"({"object":"list","data":null})"), "llama3.2", State::noModelListed,
         "The model server at " + at + " lists no model yet. Pull one first, for example with \"ollama pull "
         "llama3.2\"."},
        {"an empty list and no model chosen", list(R"({"object":"list","data":[]})"), "", State::noModelListed,
         "The model server at " + at + " lists no model yet. Pull one first, for example with \"ollama pull "
         "llama3.2\"."},
        {"llama-server's model by its file name", list(llamaServerList), "tiny-llama", State::ready,
         "Ready: tiny-llama"},
        {"llama-server's model by its path", list(llamaServerList), "/home/user/models/tiny-llama.gguf", State::ready,
         "Ready: /home/user/models/tiny-llama.gguf"},
        {"a part of the file name", list(llamaServerList), "tiny", State::unknownModel,
         "The server has no model named tiny."},
        {"llama-server's model by its alias", list(aliasList), "qwen2.5-7b", State::ready, "Ready: qwen2.5-7b"},
        {"a list that needs a key",
         test::ScriptedResponse::json(401, R"({"error":{"code":401,"message":"Invalid API Key"}})"), "llama3.2",
         State::noServer,
         "The model server answered with status 401: Invalid API Key. The server wants an API key, and the meeting "
         "coach sends none: start it without one (llama-server without --api-key)."},
        {"a redirect", redirect, "llama3.2", State::noServer,
         "The model server answered with a redirect (status 301), which is not followed: set the address the server "
         "itself listens on."},
        {"something else answering", list(R"({"status":"ok"})"), "llama3.2", State::noServer,
         "No model server answers at " + at + ": what answers there sends no model list."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answerListWith(c.listAnswer);
        const LocalModelServer::Status status = test::runTask(LocalModelServer::check(at, c.typed));
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.sentence.toStdString(), c.sentence.toStdString());
    }
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(unusedLoopbackPort());
    const LocalModelServer::Status absent = test::runTask(LocalModelServer::check(nowhere, "llama3.2"));
    EXPECT_EQ(absent.state, State::noServer);
    EXPECT_EQ(absent.sentence.toStdString(), ("No model server answers at " + nowhere + ".").toStdString());
}

TEST_F(LocalModelCoachTest, TheSourceLineNamesEachWayTheModelWasNotUsedAsTheStatusLineDoes)
{
    // The deadlines run on the fake clock: a stalled request ends when the clock passes its deadline.
    test::FakeClock clock;
    const QString at = server.address();
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(unusedLoopbackPort());
    const QString offThisComputer = QStringLiteral("http://192.0.2.7:11434");
    const auto list = [](const QByteArray& body) { return test::ScriptedResponse::json(200, body); };
    const auto redirectTo = [&](const QString& path) {
        test::ScriptedResponse redirect;
        redirect.status = 301;
        redirect.headers = {{"Location", ("http://127.0.0.1:9" + path).toUtf8()}};
        return redirect;
    };
    test::ScriptedResponse stall;
    stall.stall = true;
    test::ScriptedResponse drop;
    drop.closeWithoutAnswer = true;
    const QString ready = QStringLiteral("Ready: llama3.2");
    const QString redirected = "The model server answered with a redirect (status 301), which is not followed: set "
                               "the address the server itself listens on.";
    // Until a review succeeds, the status line names how the last one failed.
    const QString failedReview = ready + QStringLiteral(", but the last review failed. ");
    const QByteArray unfinished =
        R"({"choices":[{"index":0,"finish_reason":"length","message":{"role":"assistant",)"
        R"("content":"{\"summary\":\"Agreed to deploy the Android app"}}]})";
    const QByteArray notJson =
        R"({"choices":[{"index":0,"finish_reason":"stop","message":{"role":"assistant",)"
        R"("content":"Sure! Here is your review: the team agreed to ship."}}]})";
    const QString opening = QStringLiteral("Quick local review \u2014 ");
    // What is not a model server: Qt cannot tell one that answers with something other than HTTP from one that
    // closes the connection unanswered, so both lines name both.
    test::BannerServer sshServer("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n",
                                 "Invalid SSH identification string.\r\n");
    test::BannerServer tlsServer("", QByteArray("\x15\x03\x03\x00\x02\x02\x46", 7));
    test::BannerServer textServer("", "hello from a chat bot\n");
    for (test::BannerServer* other : {&sshServer, &tlsServer, &textServer})
        ASSERT_TRUE(other->start()) << "a server that is not a model server could not listen";
    const auto closedUnanswered = [](const QString& address) {
        return "What answers at " + address + " closed the connection without an HTTP answer: either it is not a "
               "model server, or the server closed the connection before it answered.";
    };
    const QString closedOrNotAModelServer = "the model server closed the connection before it answered, or what "
                                            "answers at the chosen address is not a model server";
    const test::ScriptedResponse webServer404{
        404, {{"Content-Type", "text/html"}},
        "<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n<center><h1>404 Not Found</h1></center>\r\n"
        "<hr><center>nginx/1.22.1</center>\r\n</body>\r\n</html>\r\n"};
    const QString notAModelServer404 = "What answers at " + at + " is not a model server: it answered with status 404 "
                                       "(404 Not Found), not with the API's JSON.";
    // An answer that announces more than it sends before the connection closes.
    const test::ScriptedResponse cutShort{
        200, {{"Content-Type", "application/json"}, {"Content-Length", "4096"}}, R"({"object":"list","data":[{"id")"};
    const struct {
        const char* name;
        QString address;
        QString model;
        std::optional<test::ScriptedResponse> listAnswer;
        std::optional<test::ScriptedResponse> chatAnswer;
        QString statusLine;
        QString sourceLine;
        QString statusLineAfter = QString();  // after the review; the same as before when none was asked
    } cases[] = {
        {"the server lists another model", at, "mistral", std::nullopt, std::nullopt,
         "The server has no model named mistral.", "the model server does not list the chosen model"},
        {"the server lists no model", at, "llama3.2", list(R"({"object":"list","data":[]})"), std::nullopt,
         "The model server at " + at + " lists no model yet. Pull one first, for example with \"ollama pull "
         "llama3.2\".",
         "the model server does not list the chosen model"},
        {"the model list is a redirect", at, "llama3.2", redirectTo(FakeLocalModelServer::modelsPath), std::nullopt,
         redirected, "the model server answered with a redirect"},
        {"the review is a redirect", at, "llama3.2", std::nullopt, redirectTo(FakeLocalModelServer::chatPath), ready,
         "the model server answered with a redirect", failedReview + redirected},
        {"the model list never comes", at, "llama3.2", stall, std::nullopt,
         "The model server at " + at + " did not answer within 5 s.", "the model server did not answer in time"},
        {"the review never comes", at, "llama3.2", std::nullopt, stall, failedReview + redirected,
         "the model server did not answer in time",
         failedReview + "The model server at " + at + " did not begin its answer within {first piece} s."},
        {"the review is refused for want of a key", at, "llama3.2", std::nullopt,
         test::ScriptedResponse::json(401, R"({"error":{"code":401,"message":"Invalid API Key"}})"),
         failedReview + "The model server at " + at + " did not begin its answer within {first piece} s.",
         "the model server wants an API key",
         failedReview + "The model server answered with status 401: Invalid API Key. The server wants an API key, and "
                        "the meeting coach sends none: start it without one (llama-server without --api-key)."},
        {"the review is an error status", at, "llama3.2", std::nullopt,
         test::ScriptedResponse::json(400, R"({"error":{"code":400,"message":"the request exceeds the available )"
                                           R"(context size, try increasing it","type":"exceed_context_size_error"}})"),
         failedReview + "The model server answered with status 401: Invalid API Key. The server wants an API key, and "
                        "the meeting coach sends none: start it without one (llama-server without --api-key).",
         "the model server answered with an error",
         failedReview + "The model server answered with status 400: the request exceeds the available context size, "
                        "try increasing it."},
        {"the review is too large", at, "llama3.2", std::nullopt,
         test::ScriptedResponse::json(200, QByteArray(2 * 1024 * 1024, ' ')),
         failedReview + "The model server answered with status 400: the request exceeds the available context size, "
                        "try increasing it.",
         "the model server's answer was too large", failedReview + "The model server's answer is too large."},
        {"the review is a web page", at, "llama3.2", std::nullopt, test::ScriptedResponse{200, {}, "<html>busy</html>"},
         failedReview + "The model server's answer is too large.",
         "what answers at the chosen address is not a model server",
         failedReview + "What answers at the chosen address is not a model server: its answer is neither the API's "
                        "JSON nor a stream of its events."},
        {"the review is not one", at, "llama3.2", std::nullopt, test::ScriptedResponse::json(200, notJson),
         failedReview + "What answers at the chosen address is not a model server: its answer is neither the API's "
                        "JSON nor a stream of its events.",
         "the model's answer was not a review",
         failedReview + "The model's answer is not the review's structure: it is not JSON."},
        {"the review reached its bound", at, "llama3.2", std::nullopt, test::ScriptedResponse::json(200, unfinished),
         failedReview + "The model's answer is not the review's structure: it is not JSON.",
         "the model's answer reached its length bound",
         failedReview + "The model's answer reached its bound of 1024 tokens (or the server's context) before the "
                        "review was complete."},
        {"the connection drops before the model list", at, "llama3.2", drop, std::nullopt, closedUnanswered(at),
         closedOrNotAModelServer},
        {"the connection drops before the review", at, "llama3.2", std::nullopt, drop,
         failedReview + "The model's answer reached its bound of 1024 tokens (or the server's context) before the "
                        "review was complete.",
         closedOrNotAModelServer, failedReview + closedUnanswered(at)},
        {"a web server's 404 page at the address", at, "llama3.2", webServer404, std::nullopt, notAModelServer404,
         "what answers at the chosen address is not a model server"},
        {"a web server's 404 page for the review", at, "llama3.2", std::nullopt, webServer404,
         failedReview + closedUnanswered(at), "what answers at the chosen address is not a model server",
         failedReview + notAModelServer404},
        {"a model list cut short", at, "llama3.2", cutShort, std::nullopt,
         "The model server at " + at + " closed the connection before its answer was complete.",
         "the model server's answer broke off before its end"},
        {"a review cut short", at, "llama3.2", std::nullopt, cutShort, failedReview + notAModelServer404,
         "the model server's answer broke off before its end",
         failedReview + "The model server at " + at + " closed the connection before its answer was complete."},
        {"an SSH server at the address", sshServer.address(), "llama3.2", std::nullopt, std::nullopt,
         closedUnanswered(sshServer.address()), closedOrNotAModelServer},
        {"a TLS server at the address", tlsServer.address(), "llama3.2", std::nullopt, std::nullopt,
         closedUnanswered(tlsServer.address()), closedOrNotAModelServer},
        {"a line of plain text at the address", textServer.address(), "llama3.2", std::nullopt, std::nullopt,
         closedUnanswered(textServer.address()), closedOrNotAModelServer},
        {"an address off this computer", offThisComputer, "llama3.2", std::nullopt, std::nullopt,
         "Only a model server on this computer is used, so that transcripts stay here: 192.0.2.7 is not this "
         "computer.",
         "the model server's address is refused: only one on this computer is used"},
        {"nothing listens at the address", nowhere, "llama3.2", std::nullopt, std::nullopt,
         "No model server answers at " + nowhere + ".", "no model server answers at the chosen address"},
        {"something else answers at the address", at, "llama3.2", list(R"({"status":"ok"})"), std::nullopt,
         "No model server answers at " + at + ": what answers there sends no model list.",
         "what answers at the chosen address is not a model server"},
    };
    // A request the server holds ends at its deadline: the clock passes it once that request has arrived.
    const auto await = [&]<typename T>(QCoro::Task<T> task, const QString& stalledPath) {
        const auto held = [&] {
            return std::ranges::count_if(server.requests(), [&](const test::RecordedRequest& request) {
                return !stalledPath.isEmpty() && request.path == stalledPath;
            });
        };
        const auto heldBefore = held();
        std::optional<T> result;
        auto drive = [](QCoro::Task<T> running, std::optional<T>& out) -> QCoro::Task<> { out = co_await running; };
        QCoro::Task<> driving = drive(std::move(task), result);
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value() || held() > heldBefore; }, 60s));
        if (!result && held() > heldBefore) {
            clock.advance(stalledPath == FakeLocalModelServer::chatPath ? LocalModelServer::mostFirstPieceWait + 1s
                                                                        : LocalModelServer::listDeadline + 1s);
            EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60s)) << "no end after the deadline";
        }
        return result.value_or(T{});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answerListWith(c.listAnswer);
        if (c.chatAnswer)
            server.answerChatWith(*c.chatAnswer);
        else
            server.answerWithContent(localModelDraftContent(kLocalModelAcceptedSummary));
        MeetingCoachModelSettings::setServerAddress(c.address);
        MeetingCoachModelSettings::setModelName(c.model);
        const QString stalledPath = c.listAnswer && c.listAnswer->stall   ? FakeLocalModelServer::modelsPath
                                    : c.chatAnswer && c.chatAnswer->stall ? FakeLocalModelServer::chatPath
                                                                          : QString();
        const LocalModelServer::Status status = await(LocalModelServer::check(c.address, c.model), stalledPath);
        EXPECT_EQ(status.sentence.toStdString(), withReviewBounds(c.statusLine, server).toStdString());
        const MeetingCoachRecap recap =
            await(coach.generateRecap(localModelShippingMeeting, coachContext({"Alex"}), CancellationToken{}), stalledPath)
                .value();
        EXPECT_EQ(recap.source, MeetingCoachRecap::Source::heuristic);
        EXPECT_EQ(MeetingCoachPanelView::sourceText(recap).toStdString(), (opening + c.sourceLine).toStdString());
        const QString after = c.statusLineAfter.isEmpty() ? c.statusLine : c.statusLineAfter;
        EXPECT_EQ(await(LocalModelServer::check(c.address, c.model), stalledPath).sentence.toStdString(),
                  withReviewBounds(after, server).toStdString());
    }
    // A review that succeeds: the server is plainly ready again.
    server.answerListWith(std::nullopt);
    server.answerWithContent(localModelDraftContent(kLocalModelAcceptedSummary));
    MeetingCoachModelSettings::setServerAddress(at);
    MeetingCoachModelSettings::setModelName("llama3.2");
    EXPECT_EQ(test::runTask(LocalModelServer::check(at, "llama3.2")).sentence.left(failedReview.size()).toStdString(),
              failedReview.toStdString());
    EXPECT_EQ(review().source, MeetingCoachRecap::Source::localModel);
    EXPECT_EQ(test::runTask(LocalModelServer::check(at, "llama3.2")).sentence.toStdString(), ready.toStdString());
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
        // The model's words are the server's: what would garble the sentence around them goes.
        {chat({{"role", "assistant"},
               {"content", QJsonValue::Null},
               {"refusal", "I can't\u0007 help \u202Ewith that."}}),
         "The model refused: I can't help with that."},
        {"{\"choices\":[]}", "The model server answered without a choice."},
    };
    for (const auto& c : cases) {
        server.answerWithBody(c.body);
        std::optional<MeetingCoachRecap> recap;
        const QStringList notes = diagnosticsDuring([&] { recap = review(); });
        ASSERT_TRUE(recap);
        EXPECT_EQ(recap->source, MeetingCoachRecap::Source::heuristic) << c.body.toStdString();
        EXPECT_EQ(recap->modelNotUsed, ModelNotUsed::notAReview) << c.body.toStdString();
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
        ModelNotUsed why;
    } cases[] = {
        {"no model chosen", server.address(), "", localModelDraftContent(kLocalModelAcceptedSummary), 0,
         ModelNotUsed::none},
        {"no server", noServer, "llama3.2", localModelDraftContent(kLocalModelAcceptedSummary), 0,
         ModelNotUsed::unreachable},
        {"unknown model", server.address(), "mistral", localModelDraftContent(kLocalModelAcceptedSummary), 0,
         ModelNotUsed::modelNotListed},
        // An acceptable review, padded with blanks that JSON allows: only the size limit refuses it.
        {"a 2 MiB answer", server.address(), "llama3.2",
         localModelDraftContent(kLocalModelAcceptedSummary) + QString(2 * 1024 * 1024, QLatin1Char(' ')), 1,
         ModelNotUsed::tooLarge},
    };
    for (const auto& c : cases) {
        server.answerWithContent(c.contentOfAnswer);
        MeetingCoachModelSettings::setServerAddress(c.address);
        MeetingCoachModelSettings::setModelName(c.model);
        const qsizetype chatsBefore = server.chatRequests().size();
        test::GuiHeartbeat heartbeat;
        const MeetingCoachRecap recap = review();
        EXPECT_EQ(recap.source, MeetingCoachRecap::Source::heuristic) << c.name;
        EXPECT_EQ(recap.modelNotUsed, c.why) << c.name;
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
        QCoro::Task<std::optional<ModelNotUsed>> available = model.whyUnavailable({});
        ASSERT_TRUE(available.isReady());
        EXPECT_EQ(test::runTask(std::move(available)), ModelNotUsed::addressRefused);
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
        bool ended = false;
        auto drive = [](QCoro::Task<std::optional<MeetingCoachRecap>> task, std::optional<MeetingCoachRecap>& out,
                        bool& done) -> QCoro::Task<> {
            std::optional<MeetingCoachRecap> written = co_await task;
            out = written;
            done = true;
        };
        test::GuiHeartbeat heartbeat;
        QCoro::Task<> running =
            drive(coach.generateRecap(localModelShippingMeeting, coachContext({"Alex"}), cancel), recap, ended);
        ASSERT_TRUE(test::waitUntil([&] { return server.chatRequests().size() > chatsBefore; }, 60s));
        clock.advance(firstPieceDeadlineOf(server.chatRequests().last()) - 1s);
        test::waitUntil([] { return false; }, 200ms);
        EXPECT_FALSE(ended) << "ended before its deadline";
        if (meetingChanges)
            cancel.cancel();
        else
            clock.advance(2s);
        ASSERT_TRUE(test::waitUntil([&] { return ended; }, 60s)) << meetingChanges;
        // The meeting left, its review is of no use: it ends without one, as one left while its request is built.
        if (meetingChanges)
            EXPECT_FALSE(recap.has_value());
        else
            EXPECT_EQ(recap->source, MeetingCoachRecap::Source::heuristic);
        EXPECT_TRUE(heartbeat.keptBeating());
    }
}

TEST(LocalModelServer, TheWaitForTheFirstPieceGrowsWithThePromptAndNoLanguageIsUndercounted)
{
    const MeetingCoachContext context = coachContext({"Alex"});
    const QString instructions = MeetingCoachOnDeviceGenerator::instructions(context, 55, 45);
    // Excerpts of a whole meeting filled up to a total request of `characters`, from `line` over and over.
    const auto filled = [&](const QString& line, qsizetype characters) {
        QString excerpts;
        while (instructions.size() + MeetingCoachOnDeviceGenerator::prompt(excerpts + line).size() <= characters)
            excerpts += line;
        return MeetingCoachOnDeviceGenerator::prompt(excerpts);
    };
    const QString englishLine =
        "We deploy the android build to staging on Friday, then review the crash reports with the api team.\n";
    const QString english = filled("Alex: " + englishLine, 14000);
    const QString englishWithJose = filled(QString::fromUtf8("Jos\u00e9: ") + englishLine, 14000);
    const QString greek = filled(QString::fromUtf8("Alex: Την Παρασκευή ανεβάζουμε την έκδοση στον διακομιστή δοκιμών "
                                                   "και μετά κοιτάμε τις αναφορές σφαλμάτων με την ομάδα.\n"),
                                 13700);
    ASSERT_GT(instructions.size() + greek.size(), 13500);
    struct Meeting {
        QString name;
        QString instructions;
        QString prompt;
        int measuredTokens;  // the most a real tokenizer counted
        double mostTimes;    // how far above that the estimate may go
    };
    // Measured with the program's own requests: 4,225 tokens for a whole English meeting, 10,719 for some 13,700
    // characters of a Greek one. The estimate may be higher, never much lower.
    QList<Meeting> meetings{{"a whole English meeting", instructions, english, 4225, 1.5},
                            {"a whole Greek meeting", instructions, greek, 10719, 1.5},
                            // As many tokens as under Alex's name, and a few for the accent: still an English meeting.
                            {"a whole English meeting with a speaker named Jos\u00e9", instructions, englishWithJose,
                             4225, 1.5}};
    // Requests the program sent for whole meetings, and what a 32k SentencePiece and a 102k byte-level BPE
    // vocabulary counted of the same chat: the estimate is at least the larger count, at most twice it.
    const struct {
        const char* file;
        int sentencePieceTokens;
        int byteLevelTokens;
    } requests[] = {
        {"en.json", 4180, 3901}, {"zh.json", 5192, 3410}, {"el.json", 10838, 8734},
        {"de.json", 4804, 4954}, {"ru.json", 5842, 5817},
    };
    for (const auto& r : requests) {
        QFile file(QStringLiteral(VESK_REVIEW_PROMPTS_DATA "/") + QLatin1String(r.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.file;
        const QJsonArray messages = QJsonDocument::fromJson(file.readAll()).object().value("messages").toArray();
        ASSERT_EQ(messages.size(), 2) << r.file;
        meetings.append({QString::fromLatin1(r.file), messages.at(0).toObject().value("content").toString(),
                         messages.at(1).toObject().value("content").toString(),
                         std::max(r.sentencePieceTokens, r.byteLevelTokens), 2.0});
    }
    for (const Meeting& m : meetings) {
        SCOPED_TRACE(m.name.toStdString());
        const int estimate = MeetingCoachChatCompletion::estimatedTokens(m.instructions)
                             + MeetingCoachChatCompletion::estimatedTokens(m.prompt);
        EXPECT_GE(estimate, m.measuredTokens);
        EXPECT_LT(estimate, m.measuredTokens * m.mostTimes);
        // Those tokens read at 5 a second, within the ceiling.
        const Clock::Duration wait = LocalModelServer::firstPieceDeadline(m.instructions, m.prompt);
        const int readingSeconds = (m.measuredTokens + LocalModelServer::slowestPromptTokensPerSecond - 1)
                                   / LocalModelServer::slowestPromptTokensPerSecond;
        EXPECT_GE(wait, std::chrono::seconds(readingSeconds));
        EXPECT_LE(wait, LocalModelServer::mostFirstPieceWait);
    }
    // One name with an accent changes a line's estimate by a few tokens, not its whole length.
    const int alexLine = MeetingCoachChatCompletion::estimatedTokens("Alex: " + englishLine);
    const int joseLine = MeetingCoachChatCompletion::estimatedTokens(QString::fromUtf8("Jos\u00e9: ") + englishLine);
    EXPECT_LE(std::abs(joseLine - alexLine) * 10, alexLine) << joseLine << " tokens against " << alexLine;
    // A script no tokenizer was measured on counts as high as bytes can make it: a token a character at least.
    for (const QString& unmeasured : {QString::fromUtf8("회의 결과를 정리합니다"), QString::fromUtf8("बैठक का सारांश"),
                                      QString::fromUtf8("\U0001F680\U0001F44D")})
        EXPECT_GE(MeetingCoachChatCompletion::estimatedTokens(unmeasured), unmeasured.toUcs4().size())
            << unmeasured.toStdString();
    // A short meeting keeps the 3 minutes it always had; a prompt longer than any meeting's, the ceiling.
    EXPECT_EQ(LocalModelServer::firstPieceDeadline("Review.", "Lines."), LocalModelServer::leastFirstPieceWait);
    EXPECT_EQ(LocalModelServer::firstPieceDeadline(instructions, QString(40000, QChar(0x3B1))),
              LocalModelServer::mostFirstPieceWait);
}

TEST_F(LocalModelCoachTest, AStreamedReviewIsUsedOnceWholeWithinItsBounds)
{
    test::FakeClock clock;
    const QString content = localModelDraftContent(kLocalModelAcceptedSummary);
    const QString byTheModel = MeetingCoachPanelView::sourceText(MeetingCoachRecap::Source::localModel);
    // The review's content in `count` pieces, as a model writes it a token or two at a time.
    const auto pieces = [&](qsizetype count) {
        QStringList split;
        const qsizetype size = (content.size() + count - 1) / count;
        for (qsizetype at = 0; at < content.size(); at += size)
            split << content.mid(at, size);
        return split;
    };
    enum class Script {
        firstPieceLate,
        aPieceEverySecond,
        silentMidAnswer,
        wholeAnswer,
        firstPieceTooLate,
        writingPastItsBound,
        errorInTheStream,
        cutShort,
        boundOfTokensFramed,
        endlessTrickle,
    };
    // The Settings status line after each review: ready, or how the last review failed.
    const QString ready = QStringLiteral("Ready: llama3.2");
    const QString failedReview = ready + QStringLiteral(", but the last review failed. ");
    const struct {
        const char* name;
        Script script;
        ModelNotUsed why;
        QString sourceLine;
        QString statusLine;
    } cases[] = {
        {"the first piece late, within its bound", Script::firstPieceLate, ModelNotUsed::none,
         byTheModel, ready},
        {"a piece every second for longer than 3 minutes", Script::aPieceEverySecond, ModelNotUsed::none,
         byTheModel, ready},
        {"a whole answer from a server that does not stream", Script::wholeAnswer, ModelNotUsed::none,
         byTheModel, ready},
        {"the first piece past its bound", Script::firstPieceTooLate, ModelNotUsed::timedOut,
         "the model server did not answer in time",
         failedReview + "The model server at " + server.address()
             + " did not begin its answer within {first piece} s."},
        {"a piece every 50 s past the whole exchange's bound", Script::writingPastItsBound, ModelNotUsed::timedOut,
         "the model server did not answer in time",
         failedReview + "The model server at " + server.address()
             + " did not finish its answer within {whole exchange} s."},
        {"an error in the stream", Script::errorInTheStream, ModelNotUsed::serverError,
         "the model server answered with an error",
         failedReview + "The model server reported an error in the middle of its answer: llama runner process has "
                        "terminated."},
        {"the stream cut short", Script::cutShort, ModelNotUsed::answerCut,
         "the model server's answer broke off before its end",
         failedReview + "The model server at " + server.address() + " closed the connection before its answer was "
                        "complete."},
        {"the bound of tokens, each in llama-server's framing", Script::boundOfTokensFramed, ModelNotUsed::none,
         byTheModel, ready},
        {"an endless stream, a piece every second", Script::endlessTrickle, ModelNotUsed::tooLarge,
         "the model server's answer was too large", failedReview + "The model server's answer is too large."},
        {"silence past the bound in the middle of the answer", Script::silentMidAnswer, ModelNotUsed::fellSilent,
         "the model server fell silent in the middle of its answer",
         failedReview + "The model server at " + server.address() + " fell silent for 60 s in the middle of its "
                        "answer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.script == Script::wholeAnswer)
            server.answerWithContent(content);
        else
            server.answerStreaming();
        const qsizetype chatsBefore = server.chatRequests().size();
        std::optional<MeetingCoachRecap> recap;
        auto drive = [](QCoro::Task<std::optional<MeetingCoachRecap>> task,
                        std::optional<MeetingCoachRecap>& out) -> QCoro::Task<> {
            std::optional<MeetingCoachRecap> written = co_await task;
            out = written;
        };
        test::GuiHeartbeat heartbeat;
        QCoro::Task<> running = drive(coach.generateRecap(longShippingMeeting(), coachContext({"Alex"}), {}), recap);
        ASSERT_TRUE(test::waitUntil([&] { return server.chatRequests().size() > chatsBefore; }, 60s));
        const Clock::Duration firstPiece = firstPieceDeadlineOf(server.chatRequests().last());
        ASSERT_GT(firstPiece, 3min + 1s) << "the meeting is too short to tell the new wait from the old";
        // Each event is sent once the program holds the one before, so the clock never passes a piece in flight.
        qint64 sent = 0;
        const auto send = [&](const QByteArray& event) {
            server.sendEvent(event.chopped(2));
            sent += event.size();
            return test::waitUntil([&] { return reviewBytesReceived() >= sent || recap.has_value(); }, 60s);
        };
        const auto sendAll = [&](const QStringList& split) {
            for (qsizetype i = 0; i < split.size(); ++i) {
                const bool last = i + 1 == split.size();
                ASSERT_TRUE(send(FakeLocalModelServer::pieceEvent(split[i], last ? std::optional<QString>("stop")
                                                                                 : std::nullopt)));
            }
        };
        switch (c.script) {
        case Script::firstPieceLate:
            clock.advance(firstPiece - 1s);
            sendAll(pieces(10));
            server.endStream();
            break;
        case Script::aPieceEverySecond:
            for (const QString& piece : pieces(200)) {
                ASSERT_TRUE(send(FakeLocalModelServer::pieceEvent(piece)));
                clock.advance(1s);
            }
            ASSERT_TRUE(send(FakeLocalModelServer::pieceEvent("", QStringLiteral("stop"))));
            server.endStream();
            break;
        case Script::silentMidAnswer:
            for (const QString& piece : pieces(10).mid(0, 5))
                ASSERT_TRUE(send(FakeLocalModelServer::pieceEvent(piece)));
            clock.advance(LocalModelServer::longestSilence - 1s);
            test::waitUntil([] { return false; }, 200ms);
            EXPECT_FALSE(recap) << "ended before its silence bound";
            clock.advance(2s);
            break;
        case Script::wholeAnswer:
            break;
        case Script::firstPieceTooLate:
            clock.advance(firstPiece + 1s);
            break;
        case Script::writingPastItsBound: {
            // Each piece within the silence bound, but the answer never whole.
            const auto pastTheBound = (firstPiece + LocalModelServer::writingDeadline) / 50s + 2;
            ASSERT_TRUE(send(FakeLocalModelServer::pieceEvent("{")));
            for (qint64 i = 0; i < pastTheBound && !recap; ++i) {
                clock.advance(50s);
                send(FakeLocalModelServer::pieceEvent(" "));
            }
            break;
        }
        case Script::errorInTheStream:
            for (const QString& piece : pieces(10).mid(0, 3))
                ASSERT_TRUE(send(FakeLocalModelServer::pieceEvent(piece)));
            ASSERT_TRUE(send(R"(error: {"code":500,"message":"llama runner process has terminated",)"
                             R"("type":"server_error"})"
                             "\n\n"));
            server.endStream();
            break;
        case Script::cutShort:
            for (const QString& piece : pieces(10).mid(0, 5))
                ASSERT_TRUE(send(FakeLocalModelServer::pieceEvent(piece)));
            server.breakStream();
            break;
        case Script::boundOfTokensFramed: {
            // The whole bound of tokens, each an event of its own: the review, then blanks that JSON allows.
            QStringList split = pieces(100);
            while (split.size() < MeetingCoachChatCompletion::maxAnswerTokens)
                split << QStringLiteral(" ");
            sendAll(split);
            server.endStream();
            break;
        }
        case Script::endlessTrickle: {
            const QByteArray blanks = FakeLocalModelServer::pieceEvent(QString(5000, QLatin1Char(' ')));
            ASSERT_TRUE(send(FakeLocalModelServer::pieceEvent("{")));
            for (int i = 0; i < 400 && !recap; ++i) {
                send(blanks);
                clock.advance(1s);
            }
            break;
        }
        }
        ASSERT_TRUE(test::waitUntil([&] { return recap.has_value(); }, 60s));
        EXPECT_EQ(recap->modelNotUsed, c.why);
        EXPECT_EQ(recap->source, c.why == ModelNotUsed::none ? MeetingCoachRecap::Source::localModel
                                                              : MeetingCoachRecap::Source::heuristic);
        EXPECT_TRUE(MeetingCoachPanelView::sourceText(*recap).contains(c.sourceLine))
            << MeetingCoachPanelView::sourceText(*recap).toStdString();
        EXPECT_TRUE(heartbeat.keptBeating());
        server.breakStream();
        EXPECT_EQ(test::runTask(LocalModelServer::check(server.address(), "llama3.2")).sentence.toStdString(),
                  withReviewBounds(c.statusLine, server).toStdString());
    }
}

TEST(LocalModelServerAnswers, EveryAnswerThatEndsWithTheConnectionsCloseIsReadWhole)
{
    // A whole review, ended by the connection's close as a server that sends neither a length nor chunks ends it.
    // Qt took such a close, now and then, for the connection failing before the answer's end.
    const QJsonObject message{{"role", "assistant"}, {"content", localModelDraftContent(kLocalModelAcceptedSummary)}};
    test::CloseDelimitedServer server(
        QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"finish_reason", "stop"}, {"message", message}}}}})
            .toJson(QJsonDocument::Compact));
    ASSERT_TRUE(server.start()) << "the server that closes its answers could not listen";
    constexpr int reviews = 200;
    QStringList failures;
    for (int i = 0; i < reviews; ++i) {
        const MeetingCoachLanguageModel::Response response =
            test::runTask(LocalModelServer::ask(QUrl(server.address()), "llama3.2", "Review.", "Lines."));
        if (!response.draft || response.draft->summary != kLocalModelAcceptedSummary)
            failures << response.errorDescription;
    }
    EXPECT_EQ(server.answers(), reviews);
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << reviews << " answers not read whole; the first: "
                                    << failures.value(0).toStdString();
}

TEST(LocalModelServerAnswers, AnEndlessAnswerEndsAtItsBoundAndSoDoesTheMemoryItTakes)
{
    // Far more than the bound: a client that kept what came would hold hundreds of MiB.
    constexpr qint64 served = qint64(384) * 1024 * 1024;
    // What the reply may hold (twice the bound, see core/NetworkSession) and the copies on its way, with room;
    // the address sanitizer adds its own bookkeeping (about 24 MiB here), still far below an unbounded read.
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 allowedGrowthKiB = 64 * 1024;
#else
    constexpr qint64 allowedGrowthKiB = 16 * 1024;
#endif
    for (const bool review : {false, true}) {
        const char* const name = review ? "the review (POST)" : "the model list (GET)";
        test::EndlessAnswerServer server(served);
        ASSERT_TRUE(server.start()) << "the endless server could not listen";
        ASSERT_TRUE(test::ResidentMemory::resetPeak()) << "the peak resident size cannot be reset here";
        const qint64 before = test::ResidentMemory::nowKiB();
        ASSERT_GT(before, 0);
        // The GUI thread busy for a moment while the answer streams in, as it is now and then.
        server.occupyCallerOnceAnswering(500ms);
        QString failure;
        if (review) {
            const MeetingCoachLanguageModel::Response response =
                test::runTask(LocalModelServer::ask(QUrl(server.address()), "llama3.2", "Review.", "Lines."));
            EXPECT_FALSE(response.draft) << name;
            failure = response.errorDescription;
        } else {
            const LocalModelServer::Status status =
                test::runTask(LocalModelServer::check(server.address(), "llama3.2"));
            EXPECT_EQ(status.state, LocalModelServer::Status::State::noServer) << name;
            failure = status.sentence;
        }
        const qint64 growth = test::ResidentMemory::peakKiB() - before;
        EXPECT_TRUE(failure.contains("The model server's answer is too large."))
            << name << ": " << failure.toStdString();
        EXPECT_GT(server.bytesSent(), LocalModelServer::maxAnswerBytes) << name;
        EXPECT_LT(server.bytesSent(), served) << name << ": the answer was read to its end";
        EXPECT_LT(growth, allowedGrowthKiB) << name << ": the peak grew by " << growth << " KiB";
    }
}
