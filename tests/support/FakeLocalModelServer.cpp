#include "FakeLocalModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::test {

const QString FakeLocalModelServer::modelsPath = QStringLiteral("/v1/models");
const QString FakeLocalModelServer::chatPath = QStringLiteral("/v1/chat/completions");

FakeLocalModelServer::FakeLocalModelServer() : m_chatAnswer(ScriptedResponse::json(200, {}))
{
    m_service.setHandler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.method == "GET" && request.path == modelsPath) {
            if (m_listAnswer)
                return m_listAnswer;
            QJsonArray data;
            for (const QString& model : m_models)
                data.append(QJsonObject{{"id", model}, {"object", "model"}, {"owned_by", "library"}});
            return ScriptedResponse::json(
                200, QJsonDocument(QJsonObject{{"object", "list"}, {"data", data}}).toJson(QJsonDocument::Compact));
        }
        if (request.method == "POST" && request.path == chatPath)
            return m_chatAnswer;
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
    m_chatAnswer = ScriptedResponse::json(200, body);
}

void FakeLocalModelServer::answerStreaming()
{
    m_chatAnswer = ScriptedResponse{};
    m_chatAnswer.headers = {{"Content-Type", "text/event-stream"}};
    m_chatAnswer.streamed = true;
}

QByteArray FakeLocalModelServer::pieceEvent(const QString& content, const std::optional<QString>& finishReason)
{
    const QJsonObject choice{{"index", 0},
                             {"delta", QJsonObject{{"content", content}}},
                             {"finish_reason", finishReason ? QJsonValue(*finishReason) : QJsonValue()}};
    const QJsonObject chunk{{"choices", QJsonArray{choice}},
                            {"created", 1797263945},
                            {"id", "chatcmpl-Xq3vUgQ0aVtYwB8nL2mK7pR4sD1fE6hJ"},
                            {"model", "qwen2.5-7b"},
                            {"system_fingerprint", "b5400-0f2a1c3e"},
                            {"object", "chat.completion.chunk"}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

void FakeLocalModelServer::sendPiece(const QString& content, const std::optional<QString>& finishReason)
{
    m_service.streamPiece(pieceEvent(content, finishReason));
}

void FakeLocalModelServer::endStream()
{
    m_service.streamPiece("data: [DONE]\n\n");
    m_service.endStreams();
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
