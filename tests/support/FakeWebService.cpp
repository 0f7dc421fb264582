#include "FakeWebService.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace vesk::test {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

}  // namespace

ScriptedResponse ScriptedResponse::json(int status, const QByteArray& body)
{
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

FakeWebService::FakeWebService(QObject* parent) : QAbstractHttpServer(parent) {}

FakeWebService::~FakeWebService() = default;

bool FakeWebService::start()
{
    m_port = listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QUrl FakeWebService::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void FakeWebService::respond(const QByteArray& method, const QString& path, ScriptedResponse response)
{
    m_standing.insert({method, path}, std::move(response));
}

void FakeWebService::respondOnce(const QByteArray& method, const QString& path, ScriptedResponse response)
{
    m_once[{method, path}].append(std::move(response));
}

ScriptedResponse FakeWebService::pick(const RecordedRequest& request)
{
    if (m_handler) {
        if (auto r = m_handler(request))
            return *r;
    }
    const QPair<QByteArray, QString> key{request.method, request.path};
    auto once = m_once.find(key);
    if (once != m_once.end() && !once->isEmpty())
        return once->takeFirst();
    auto standing = m_standing.find(key);
    if (standing != m_standing.end())
        return *standing;
    return ScriptedResponse::json(404, R"({"error":"not found"})");
}

bool FakeWebService::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path();
    recorded.rawPath = QString::fromLatin1(request.url().path(QUrl::FullyEncoded).toLatin1());
    recorded.query = request.query();
    for (const auto& [name, value] : request.headers())
        recorded.headers.insert(name.toLower(), value);
    recorded.body = request.body();
    m_requests.append(recorded);
    emit requestReceived(recorded);

    const ScriptedResponse response = pick(recorded);
    if (response.stall)
        return true;  // the socket stays open and silent until the client gives up
    if (response.streamed) {
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        socket->write(head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        m_streams.append(QPointer<QTcpSocket>(socket));
        return true;
    }
    if (response.held) {
        m_held.append({QPointer<QTcpSocket>(socket), response});
        return true;
    }
    if (response.delay.count() > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delay, this, [this, guard, response] {
            if (guard)
                answer(guard, response);
        });
    } else {
        answer(socket, response);
    }
    return true;
}

QList<RecordedRequest> FakeWebService::requestsTo(const QString& path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : m_requests)
        if (request.path == path)
            matching.append(request);
    return matching;
}

void FakeWebService::releaseHeld()
{
    const auto held = std::exchange(m_held, {});
    for (const auto& [socket, response] : held) {
        if (socket)
            answer(socket, response);
    }
}

void FakeWebService::streamPiece(const QByteArray& piece)
{
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_streams)) {
        if (socket)
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    }
}

void FakeWebService::endStreams()
{
    for (const QPointer<QTcpSocket>& socket : std::exchange(m_streams, {})) {
        if (socket) {
            socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
        }
    }
}

void FakeWebService::abortStreams()
{
    for (const QPointer<QTcpSocket>& socket : std::exchange(m_streams, {})) {
        if (socket) {
            socket->flush();
            socket->disconnectFromHost();
        }
    }
}

int FakeWebService::openStreams() const
{
    return static_cast<int>(std::ranges::count_if(m_streams, [](const QPointer<QTcpSocket>& s) {
        return s && s->state() == QAbstractSocket::ConnectedState;
    }));
}

void FakeWebService::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    answer(socket, ScriptedResponse::json(404, R"({"error":"not found"})"));
}

void FakeWebService::answer(QTcpSocket* socket, const ScriptedResponse& response)
{
    if (response.closeWithoutAnswer) {
        socket->abort();
        return;
    }
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : response.headers) {
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            hasLength = true;
        bytes += name + ": " + value + "\r\n";
    }
    if (!hasLength)
        bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // One request per connection keeps the script simple and makes every answer independent.
    bytes += "Connection: close\r\n\r\n";
    bytes += response.body;
    socket->write(bytes);
    socket->disconnectFromHost();
}

QString refusingBaseUrl()
{
    QTcpServer taken;
    if (!taken.listen(QHostAddress::LocalHost, 0))
        return {};
    return QStringLiteral("http://127.0.0.1:") + QString::number(taken.serverPort());
}

}  // namespace vesk::test
