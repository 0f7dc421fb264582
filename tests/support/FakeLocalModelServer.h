#pragma once

#include "FakeWebService.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesk::test {

// A local model server for tests, speaking the OpenAI-compatible API as Ollama and llama-server do: it lists its
// models at GET /v1/models and answers POST /v1/chat/completions as the test scripts it (a message whose content
// is given, a raw body, a whole answer with its status, an answer held back, or no answer at all). Either
// answer can be replaced by what another server sends. It records every request.
class FakeLocalModelServer {
public:
    FakeLocalModelServer();

    // False when no port could be bound.
    bool start() { return m_service.start(); }
    QString address() const { return m_service.baseUrl().toString(); }

    void setModels(QStringList models) { m_models = std::move(models); }
    // The model list answered as given (another server's list, an error, a redirect); none: the models set.
    void answerListWith(std::optional<ScriptedResponse> response) { m_listAnswer = std::move(response); }
    // A chat answer with one choice whose assistant message carries `content`.
    void answerWithContent(const QString& content);
    // A chat answer with this body as it stands.
    void answerWithBody(QByteArray body);
    // A chat answer as given, status and headers included.
    void answerChatWith(ScriptedResponse response) { m_chatAnswer = std::move(response); }
    // The chat request is accepted and never answered.
    void neverAnswer() { m_chatAnswer.stall = true; }
    // Chat answers wait until releaseHeld(), as a model writing a long review on a CPU makes its client wait.
    void holdAnswers() { m_chatAnswer.held = true; }
    void releaseHeld() { m_service.releaseHeld(); }

    // Chat answers stream as both servers stream them: the head at once, then each piece as an event of its own
    // when the test sends it, in the framing llama-server gives a chunk.
    void answerStreaming();
    // The next piece of the message; with a finish reason, the last one.
    void sendPiece(const QString& content, const std::optional<QString>& finishReason = std::nullopt);
    // An event as it stands (without its ending blank line), e.g. an error.
    void sendEvent(const QByteArray& event) { m_service.streamPiece(event + "\n\n"); }
    // The end mark and the end of the answer; or the connection closed in the middle of it.
    void endStream();
    void breakStream() { m_service.abortStreams(); }
    int openStreams() const { return m_service.openStreams(); }
    // The bytes of the events one piece with this content makes.
    static QByteArray pieceEvent(const QString& content, const std::optional<QString>& finishReason = std::nullopt);

    QList<RecordedRequest> requests() const { return m_service.requests(); }
    QList<RecordedRequest> chatRequests() const;

    static const QString modelsPath;
    static const QString chatPath;

private:
    FakeWebService m_service;
    QStringList m_models;
    std::optional<ScriptedResponse> m_listAnswer;
    ScriptedResponse m_chatAnswer;
};

}  // namespace vesk::test
