#pragma once

#include "FakeWebService.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vesk::test {

// A local model server for tests, speaking the OpenAI-compatible API as Ollama and llama-server do: it lists its
// models at GET /v1/models and answers POST /v1/chat/completions as the test scripts it (a message whose content
// is given, a raw body, or no answer at all). It records every request.
class FakeLocalModelServer {
public:
    FakeLocalModelServer();

    // False when no port could be bound.
    bool start() { return m_service.start(); }
    QString address() const { return m_service.baseUrl().toString(); }

    void setModels(QStringList models) { m_models = std::move(models); }
    // A chat answer with one choice whose assistant message carries `content`.
    void answerWithContent(const QString& content);
    // A chat answer with this body as it stands.
    void answerWithBody(QByteArray body);
    // The chat request is accepted and never answered.
    void neverAnswer() { m_stall = true; }

    QList<RecordedRequest> requests() const { return m_service.requests(); }
    QList<RecordedRequest> chatRequests() const;

    static const QString modelsPath;
    static const QString chatPath;

private:
    FakeWebService m_service;
    QStringList m_models;
    QByteArray m_chatBody;
    bool m_stall = false;
};

}  // namespace vesk::test
