#include "KeyWantingModelServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

namespace vesk::test {

namespace {

const QByteArray headEnd = "\r\n\r\n";
const QByteArray keyRefusal = R"({"error":{"code":401,"message":"Invalid API Key","type":"authentication_error"}})";

struct RequestHead {
    QByteArray method;
    QByteArray path;
    qint64 bodyLength = 0;
    bool wantsClose = false;
};

// The head's request line and the two fields this server heeds; none when the line is not a request line.
std::optional<RequestHead> readHead(const QByteArray& head)
{
    static const QRegularExpression requestLine(QStringLiteral("^([A-Z]+) (/\\S*) HTTP/1\\.[01]$"));
    const QList<QByteArray> lines = head.split('\n');
    const QRegularExpressionMatch match = requestLine.match(QString::fromLatin1(lines.first().trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    RequestHead parsed{match.captured(1).toLatin1(), match.captured(2).toLatin1()};
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "content-length")
            parsed.bodyLength = value.toLongLong();
        else if (name == "connection")
            parsed.wantsClose = value.contains("close");
    }
    return parsed;
}

}  // namespace

KeyWantingModelServer::KeyWantingModelServer(QStringList models, QObject* parent)
    : QObject(parent), m_models(std::move(models)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_received.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

KeyWantingModelServer::~KeyWantingModelServer()
{
    for (QTcpSocket* socket : findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

bool KeyWantingModelServer::start()
{
    return m_server->listen(QHostAddress::LocalHost);
}

QString KeyWantingModelServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void KeyWantingModelServer::serve(QTcpSocket* socket)
{
    QByteArray& received = m_received[socket];
    received += socket->readAll();
    while (socket->state() == QAbstractSocket::ConnectedState) {
        const qsizetype end = received.indexOf(headEnd);
        if (end < 0)
            return;
        const std::optional<RequestHead> head = readHead(received.left(end));
        if (!head) {
            ++m_unreadableRequests;
            received.remove(0, end + headEnd.size());
            answer(socket, "400 Bad Request", {}, false);
            continue;
        }
        const bool chat = head->method == "POST" && head->path == "/v1/chat/completions";
        if (chat && !head->wantsClose) {
            // Refused on its head alone: the body stays where the next request will be read from.
            ++m_chatRequests;
            received.remove(0, end + headEnd.size());
            answer(socket, "401 Unauthorized", keyRefusal, false);
            continue;
        }
        // A connection to be closed is closed with nothing unread on it, which would reset it under the answer.
        if (received.size() < end + headEnd.size() + head->bodyLength)
            return;
        if (chat) {
            ++m_chatRequests;
            received.clear();
            answer(socket, "401 Unauthorized", keyRefusal, true);
            return;
        }
        received.remove(0, end + headEnd.size() + head->bodyLength);
        if (head->method == "GET" && head->path == "/v1/models") {
            QJsonArray data;
            for (const QString& model : m_models)
                data.append(QJsonObject{{"id", model}, {"object", "model"}, {"owned_by", "llamacpp"}});
            answer(socket, "200 OK",
                   QJsonDocument(QJsonObject{{"object", "list"}, {"data", data}}).toJson(QJsonDocument::Compact),
                   head->wantsClose);
        } else {
            answer(socket, "404 Not Found", {}, head->wantsClose);
        }
    }
}

void KeyWantingModelServer::answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& body, bool close)
{
    QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!body.isEmpty())
        reply += "Content-Type: application/json; charset=utf-8\r\n";
    reply += close ? "Connection: close\r\n" : "Keep-Alive: timeout=5, max=100\r\n";
    socket->write(reply + "\r\n" + body);
    if (close)
        socket->disconnectFromHost();
}

}  // namespace vesk::test
