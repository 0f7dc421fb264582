#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

namespace vesk::test {

// An HTTP server on 127.0.0.1 that ends each answer as HTTP/1.0 servers and some proxies do: once a whole request
// has come (its head and the body its Content-Length announces), it writes status 200, a Content-Type and `body`,
// without a length, without chunks and without a "Connection: close" header, and closes the connection.
class CloseDelimitedServer {
public:
    explicit CloseDelimitedServer(QByteArray body);

    // False when no port could be bound.
    bool start();
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // The answers written whole so far.
    int answers() const { return m_answers; }

private:
    QTcpServer m_server;
    QByteArray m_body;
    int m_answers = 0;
};

}  // namespace vesk::test
