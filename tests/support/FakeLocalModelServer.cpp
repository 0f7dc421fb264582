#include "FakeLocalModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::test {

const QString FakeLocalModelServer::modelsPath = QStringLiteral("/v1/models");
const QString FakeLocalModelServer::chatPath = QStringLiteral("/v1/chat/completions");

FakeLocalModelServer::FakeLocalModelServer()
{
    m_service.setHandler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.method == "GET" && request.path == modelsPath) {
            QJsonArray data;
            for (const QString& model : m_models)
                data.append(QJsonObject{{"id", model}, {"object", "model"}, {"owned_by", "library"}});
            return ScriptedResponse::json(
                200, QJsonDocument(QJsonObject{{"object", "list"}, {"data", data}}).toJson(QJsonDocument::Compact));
        }
        if (request.method == "POST" && request.path == chatPath) {
            ScriptedResponse response = ScriptedResponse::json(200, m_chatBody);
            response.stall = m_stall;
            return response;
        }
        return std::nullopt;
    });
}

void FakeLocalModelServer::answerWithContent(const QString& content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    const QJsonObject choice{{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    answerWithBody(QJsonDocument(QJsonObject{{"object", "chat.completion"}, {"choices", QJsonArray{choice}}})
                       .toJson(QJsonDocument::Compact));
}

void FakeLocalModelServer::answerWithBody(QByteArray body)
{
    m_chatBody = std::move(body);
    m_stall = false;
}

QList<RecordedRequest> FakeLocalModelServer::chatRequests() const
{
    QList<RecordedRequest> chats;
    for (const RecordedRequest& request : m_service.requests()) {
        if (request.path == chatPath)
            chats.append(request);
    }
    return chats;
}

}  // namespace vesk::test
