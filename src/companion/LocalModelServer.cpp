#include "companion/LocalModelServer.h"

#include "companion/LocalModelAddress.h"
#include "companion/MeetingCoachChatCompletion.h"
#include "core/Error.h"
#include "core/NetworkSession.h"
#include "service/SharedHttpSession.h"

#include <QNetworkReply>

namespace vesk {

namespace {

const QString kLocalModelsPath = QStringLiteral("/v1/models");
const QString kLocalChatPath = QStringLiteral("/v1/chat/completions");
const QString kLocalApiVersionSuffix = QStringLiteral("/v1");

struct LocalServerAnswer {
    QByteArray body;
    QString failure;  // empty when the server answered with success
};

QCoro::Task<LocalServerAnswer> askLocalServer(QNetworkRequest request, QByteArray method, QByteArray body,
                                   SharedHttpSession::Limits limits, CancellationToken cancel)
{
    LocalServerAnswer answer;
    try {
        // Built and awaited on its own (the await rule, core/Async.h).
        QCoro::Task<SharedHttpSession::Reply> sending =
            SharedHttpSession::send(std::move(request), std::move(method), std::move(body), limits, cancel);
        const SharedHttpSession::Reply reply = co_await sending;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (NetworkSession::isTransportFailure(reply->error()))
            answer.failure = NetworkSession::transportFailureText(*reply);
        else if (status < 200 || status > 299)
            answer.failure = QStringLiteral("The model server answered with status %1.").arg(status);
        else
            answer.body = reply->readAll();
    } catch (const NetworkSession::ReplyTooLargeError&) {
        answer.failure = QStringLiteral("The model server's answer is too large.");
    } catch (const Error& error) {
        answer.failure = error.description();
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
    return std::nullopt;
}

QCoro::Task<LocalModelServer::Status> LocalModelServer::check(QString address, QString model, CancellationToken cancel)
{
    Status status;
    const LocalModelAddress::Checked checked = LocalModelAddress::check(address);
    if (!checked.url) {
        status.state = Status::State::refused;
        status.sentence = checked.refusal;
        co_return status;
    }
    const QNetworkRequest request(endpoint(*checked.url, kLocalModelsPath));
    const SharedHttpSession::Limits limits{.idle = listDeadline, .total = listDeadline, .replyBytes = maxAnswerBytes};
    QCoro::Task<LocalServerAnswer> listing = askLocalServer(request, QByteArrayLiteral("GET"), {}, limits, cancel);
    const LocalServerAnswer answer = co_await listing;
    const std::optional<QStringList> models =
        answer.failure.isEmpty() ? MeetingCoachChatCompletion::modelNamesFromList(answer.body) : std::nullopt;
    if (!models) {
        status.sentence = QStringLiteral("No model server answers at %1.").arg(checked.url->toDisplayString());
        co_return status;
    }
    status.models = *models;
    const QString wanted = model.trimmed();
    if (wanted.isEmpty()) {
        status.state = Status::State::noModelChosen;
        status.sentence = QStringLiteral("No model chosen: reviews are written without a language model.");
    } else if (!listedName(status.models, wanted)) {
        status.state = Status::State::unknownModel;
        status.sentence = QStringLiteral("The server has no model named %1.").arg(wanted);
    } else {
        status.state = Status::State::ready;
        status.sentence = QStringLiteral("Ready: %1").arg(wanted);
    }
    co_return status;
}

QCoro::Task<MeetingCoachLanguageModel::Response> LocalModelServer::ask(QUrl server, QString model, QString instructions,
                                                                       QString prompt, CancellationToken cancel)
{
    QNetworkRequest request(endpoint(server, kLocalChatPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = MeetingCoachChatCompletion::requestBody(model, instructions, prompt);
    const SharedHttpSession::Limits limits{
        .idle = answerDeadline, .total = answerDeadline, .replyBytes = maxAnswerBytes};
    QCoro::Task<LocalServerAnswer> asking = askLocalServer(request, QByteArrayLiteral("POST"), body, limits, cancel);
    const LocalServerAnswer answer = co_await asking;
    if (!answer.failure.isEmpty())
        co_return MeetingCoachLanguageModel::Response{std::nullopt, answer.failure};
    MeetingCoachChatCompletion::Decoded decoded = MeetingCoachChatCompletion::draftFromAnswer(answer.body);
    co_return MeetingCoachLanguageModel::Response{std::move(decoded.draft), decoded.failure};
}

}  // namespace vesk
