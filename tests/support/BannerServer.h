#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

namespace vesk::test {

// A server on 127.0.0.1 that is not an HTTP server: it writes `greeting` as soon as a client connects (an SSH
// server's banner), and when the client's request comes, writes `reply` (a TLS alert, a line of text, an SSH
// server's complaint) and closes the connection.
class BannerServer {
public:
    BannerServer(QByteArray greeting, QByteArray reply);

    // False when no port could be bound.
    bool start();
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_greeting;
    QByteArray m_reply;
};

}  // namespace vesk::test
