#include "companion/LocalModelServer.h"

#include "companion/LocalModelAddress.h"
#include "companion/LocalModelLastReview.h"
#include "companion/MeetingCoachChatCompletion.h"
#include "companion/ServerText.h"
#include "core/Error.h"
#include "core/NetworkSession.h"
#include "service/SharedHttpSession.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <algorithm>

namespace vesk {

namespace {

const QString kLocalModelsPath = QStringLiteral("/v1/models");
const QString kLocalChatPath = QStringLiteral("/v1/chat/completions");
const QString kLocalApiVersionSuffix = QStringLiteral("/v1");
const QString kModelFileSuffix = QStringLiteral("gguf");

constexpr int firstSuccessStatus = 200;
constexpr int lastSuccessStatus = 299;
constexpr int firstRedirectStatus = 300;
constexpr int firstErrorStatus = 400;
constexpr int unauthorizedStatus = 401;

using ModelNotUsed = MeetingCoachRecap::ModelNotUsed;

struct LocalServerAnswer {
    QByteArray body;
    QString failure;       // empty when the server answered with success
    bool reached = false;  // a server answered, with success or not
    int status = 0;        // its HTTP status, when it sent one
    // What kind of failure it is, for the line under a rule-based review; `none` with success.
    ModelNotUsed kind = ModelNotUsed::none;
};

bool isRedirect(int status)
{
    return status >= firstRedirectStatus && status < firstErrorStatus;
}

ModelNotUsed statusFailureKind(int status)
{
    if (status == unauthorizedStatus)
        return ModelNotUsed::wantsKey;
    if (isRedirect(status))
        return ModelNotUsed::redirected;
    return ModelNotUsed::serverError;
}

// A connection that ended before a whole answer came, or one that never came about.
ModelNotUsed transportFailureKind(QNetworkReply::NetworkError error)
{
    const bool closed = error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::ContentReSendError;
    return closed ? ModelNotUsed::connectionClosed : ModelNotUsed::unreachable;
}

// What an answer other than success says, in the server's own words where it gave some.
QString answerFailure(int status, const QByteArray& body)
{
    if (isRedirect(status))
        return QStringLiteral("The model server answered with a redirect (status %1), which is not followed: set "
                              "the address the server itself listens on.")
            .arg(status);
    QString sentence = QStringLiteral("The model server answered with status %1").arg(status);
    if (const QString own = MeetingCoachChatCompletion::serverErrorText(body); !own.isEmpty())
        sentence += QStringLiteral(": ") + own;
    sentence = ServerText::sentence(sentence);
    if (status == unauthorizedStatus)
        sentence += QStringLiteral(" The server wants an API key, and the meeting coach sends none: start it "
                                   "without one (llama-server without --api-key).");
    return sentence;
}

// A body that is not what the API sends: the API's answers, errors included, are JSON objects (or a stream of
// them); an error page, a plain line of text is what another kind of server sends. An empty body says nothing.
bool isForeignBody(const QByteArray& body)
{
    return !body.trimmed().isEmpty() && !MeetingCoachChatCompletion::isApiAnswer(body);
}

QString notAModelServerAnswer(const QString& shown, int status, const QByteArray& body)
{
    QString sentence = QStringLiteral("What answers at %1 is not a model server: it answered with status %2")
                           .arg(shown)
                           .arg(status);
    if (const QString own = MeetingCoachChatCompletion::serverErrorText(body); !own.isEmpty())
        sentence += QStringLiteral(" (") + own + QLatin1Char(')');
    return sentence + QStringLiteral(", not with the API's JSON.");
}

// What a connection that ended without a whole answer says, by whether an answer had begun.
QString closedSentence(const QString& shown, bool answerBegan)
{
    if (answerBegan)
        return QStringLiteral("The model server at %1 closed the connection before its answer was complete.")
            .arg(shown);
    // Qt reports a server that sends something other than HTTP (an SSH or TLS server, a line of text) as one that
    // closed the connection unanswered: the two cannot be told apart here, so the sentence names both.
    return QStringLiteral("What answers at %1 closed the connection without an HTTP answer: either it is not a "
                          "model server, or the server closed the connection before it answered.")
        .arg(shown);
}

// A request that timed out, by the limit that ran out: a begun answer ran past the whole request's; one not begun,
// past the wait for its first byte where there is one. In whole seconds.
QString timedOutSentence(const QString& shown, const SharedHttpSession::Limits& limits, bool answerBegan)
{
    const auto seconds = [](Clock::Duration bound) { return std::chrono::ceil<std::chrono::seconds>(bound).count(); };
    if (answerBegan)
        return QStringLiteral("The model server at %1 did not finish its answer within %2 s.")
            .arg(shown)
            .arg(seconds(limits.total));
    if (limits.firstAnswerByte != Clock::Duration::max())
        return QStringLiteral("The model server at %1 did not begin its answer within %2 s.")
            .arg(shown)
            .arg(seconds(limits.firstAnswerByte));
    return QStringLiteral("The model server at %1 did not answer within %2 s.").arg(shown).arg(seconds(limits.total));
}

QCoro::Task<LocalServerAnswer> askLocalServer(QNetworkRequest request, QByteArray method, QByteArray body,
                                              SharedHttpSession::Limits limits, QString shown, CancellationToken cancel)
{
    // llama-server answers a refused request before it reads the body and keeps the connection open; the next
    // request sent over that connection would be read from the leftover body and refused with a bare 400. Every
    // request on a connection of its own costs nothing on loopback, and each answer is then the server's to it.
    request.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    LocalServerAnswer answer;
    try {
        // Built and awaited on its own (the await rule, core/Async.h).
        QCoro::Task<SharedHttpSession::Reply> sending =
            SharedHttpSession::send(std::move(request), std::move(method), std::move(body), limits, cancel);
        const SharedHttpSession::Reply reply = co_await sending;
        // A status that arrived says more than a transport failure beside it: Qt answers a redirect to a POST with
        // its failure to send the body again.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        answer.reached = status.isValid();
        answer.status = status.toInt();
        if (status.isValid() && (status.toInt() < firstSuccessStatus || status.toInt() > lastSuccessStatus)) {
            const QByteArray said = reply->readAll();
            const bool foreign = !isRedirect(status.toInt()) && isForeignBody(said);
            answer.failure = foreign ? notAModelServerAnswer(shown, status.toInt(), said)
                                     : answerFailure(status.toInt(), said);
            answer.kind = foreign ? ModelNotUsed::notAModelServer : statusFailureKind(status.toInt());
        } else if (SharedHttpSession::failedBeforeTheAnswersEnd(*reply)) {
            answer.kind = transportFailureKind(reply->error());
            if (answer.kind == ModelNotUsed::connectionClosed || answer.reached) {
                answer.failure = closedSentence(shown, answer.reached);
                answer.kind = answer.reached ? ModelNotUsed::answerCut : ModelNotUsed::connectionClosed;
            } else {
                answer.failure = NetworkSession::transportFailureText(*reply);
            }
        } else {
            answer.body = reply->readAll();
        }
    } catch (const NetworkSession::ReplyTooLargeError&) {
        answer.reached = true;
        answer.failure = QStringLiteral("The model server's answer is too large.");
        answer.kind = ModelNotUsed::tooLarge;
    } catch (const NetworkSession::AnswerFellSilentError&) {
        answer.reached = true;
        answer.failure = QStringLiteral("The model server at %1 fell silent for %2 s in the middle of its answer.")
                             .arg(shown)
                             .arg(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count());
        answer.kind = ModelNotUsed::fellSilent;
    } catch (const NetworkSession::AnswerUnfinishedError&) {
        answer.failure = timedOutSentence(shown, limits, true);
        answer.kind = ModelNotUsed::timedOut;
    } catch (const TimeoutError&) {
        answer.failure = timedOutSentence(shown, limits, false);
        answer.kind = ModelNotUsed::timedOut;
    } catch (const Error& error) {
        answer.failure = error.description();
        answer.kind = ModelNotUsed::unreachable;
    }
    co_return answer;
}

}  // namespace

QUrl LocalModelServer::endpoint(const QUrl& server, const QString& apiPath)
{
    QString base = server.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.endsWith(kLocalApiVersionSuffix))
        base.chop(kLocalApiVersionSuffix.size());
    QUrl url = server.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(base + apiPath);
    return url;
}

std::optional<QString> LocalModelServer::listedName(const QStringList& models, const QString& typed)
{
    for (const QString& name : {typed, typed + QStringLiteral(":latest")}) {
        if (models.contains(name))
            return name;
    }
    // llama-server lists its model by the path of the GGUF file it loaded; the file's name without its extension
    // stands for it.
    for (const QString& model : models) {
        const QFileInfo file(model);
        if (file.suffix().compare(kModelFileSuffix, Qt::CaseInsensitive) == 0 && file.completeBaseName() == typed)
            return model;
    }
    return std::nullopt;
}

QCoro::Task<LocalModelServer::Status> LocalModelServer::check(QString address, QString model, CancellationToken cancel)
{
    Status status;
    const LocalModelAddress::Checked checked = LocalModelAddress::check(address);
    if (!checked.url) {
        status.state = Status::State::refused;
        status.notUsed = ModelNotUsed::addressRefused;
        status.sentence = checked.refusal;
        co_return status;
    }
    status.server = *checked.url;
    const QNetworkRequest request(endpoint(*checked.url, kLocalModelsPath));
    const SharedHttpSession::Limits limits{.idle = listDeadline, .total = listDeadline, .replyBytes = maxAnswerBytes};
    const QString shown = checked.url->toDisplayString();
    QCoro::Task<LocalServerAnswer> listing =
        askLocalServer(request, QByteArrayLiteral("GET"), {}, limits, shown, cancel);
    const LocalServerAnswer answer = co_await listing;
    if (!answer.failure.isEmpty()) {
        status.notUsed = answer.kind;
        if (answer.reached || answer.kind == ModelNotUsed::connectionClosed || answer.kind == ModelNotUsed::timedOut)
            status.sentence = answer.failure;
        else
            status.sentence = QStringLiteral("No model server answers at %1.").arg(shown);
        co_return status;
    }
    const std::optional<QStringList> models = MeetingCoachChatCompletion::modelNamesFromList(answer.body);
    if (!models) {
        status.notUsed = ModelNotUsed::notAModelServer;
        status.sentence = QStringLiteral("No model server answers at %1: what answers there sends no model list.")
                              .arg(shown);
        co_return status;
    }
    status.models = *models;
    const QString wanted = model.trimmed();
    status.notUsed = ModelNotUsed::none;
    if (status.models.isEmpty()) {
        status.state = Status::State::noModelListed;
        status.notUsed = ModelNotUsed::modelNotListed;
        status.sentence = QStringLiteral("The model server at %1 lists no model yet. Pull one first, for example "
                                         "with \"ollama pull llama3.2\".")
                              .arg(shown);
    } else if (wanted.isEmpty()) {
        status.state = Status::State::noModelChosen;
        status.sentence = QStringLiteral("No model chosen: reviews are written without a language model.");
    } else if (!listedName(status.models, wanted)) {
        status.state = Status::State::unknownModel;
        status.notUsed = ModelNotUsed::modelNotListed;
        status.sentence = QStringLiteral("The server has no model named %1.").arg(wanted);
    } else {
        status.state = Status::State::ready;
        status.sentence = LocalModelLastReview::shared().readySentence(*checked.url, wanted);
    }
    co_return status;
}

QCoro::Task<MeetingCoachLanguageModel::Response> LocalModelServer::ask(QUrl server, QString model, QString instructions,
                                                                       QString prompt, CancellationToken cancel)
{
    LocalModelLastReview::Writing writing(server, model);
    QNetworkRequest request(endpoint(server, kLocalChatPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = MeetingCoachChatCompletion::requestBody(model, instructions, prompt);
    const Clock::Duration firstPiece = firstPieceDeadline(instructions, prompt);
    const SharedHttpSession::Limits limits{.idle = longestSilence,
                                           .total = exchangeDeadline(instructions, prompt),
                                           .firstAnswerByte = firstPiece,
                                           .replyBytes = maxAnswerBytes};
    QCoro::Task<LocalServerAnswer> asking =
        askLocalServer(request, QByteArrayLiteral("POST"), body, limits, server.toDisplayString(), cancel);
    const LocalServerAnswer answer = co_await asking;
    MeetingCoachLanguageModel::Response response{std::nullopt, answer.failure, answer.kind};
    if (answer.failure.isEmpty()) {
        MeetingCoachChatCompletion::Decoded decoded = MeetingCoachChatCompletion::draftFromAnswer(answer.body);
        response = {std::move(decoded.draft), decoded.failure, decoded.kind};
    }
    // A review given up (Refresh, another meeting shown) ended for want of the caller, not of the server: what
    // stood before it stands again.
    if (!cancel.isCancelled())
        writing.end(response);
    co_return response;
}

Clock::Duration LocalModelServer::firstPieceDeadline(const QString& instructions, const QString& prompt)
{
    const int tokens = MeetingCoachChatCompletion::estimatedRequestTokens(instructions, prompt);
    const std::chrono::seconds reading{(tokens + slowestPromptTokensPerSecond - 1) / slowestPromptTokensPerSecond};
    return std::clamp<Clock::Duration>(modelLoadAllowance + reading, leastFirstPieceWait, mostFirstPieceWait);
}

Clock::Duration LocalModelServer::exchangeDeadline(const QString& instructions, const QString& prompt)
{
    return firstPieceDeadline(instructions, prompt) + writingDeadline;
}

}  // namespace vesk
