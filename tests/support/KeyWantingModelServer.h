#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace vesk::test {

// A model server that wants an API key, answering as llama-server started with --api-key does: the model list
// answers without a key, and every chat completion is refused with 401 as soon as its head is in, before its
// body is read. A connection kept alive after that refusal reads the leftover body as the start of the next
// request, which it refuses with a bare 400, as that server does; a request that asks for "Connection: close"
// is answered so and its connection closed.
class KeyWantingModelServer : public QObject {
    Q_OBJECT
public:
    explicit KeyWantingModelServer(QStringList models, QObject* parent = nullptr);
    ~KeyWantingModelServer() override;

    // False when no port could be bound.
    bool start();
    QString address() const;

    int chatRequests() const { return m_chatRequests; }
    // Requests that could not be read as one (the leftover of a refused body in front of them).
    int unreadableRequests() const { return m_unreadableRequests; }

private:
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& body, bool close);

    QStringList m_models;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_received;
    int m_chatRequests = 0;
    int m_unreadableRequests = 0;
};

}  // namespace vesk::test
