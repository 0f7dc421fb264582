#include "CloseDelimitedServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace vesk::test {

namespace {

const QByteArray kHeadEnd = "\r\n\r\n";
const QByteArray kContentLength = "content-length:";

// The length of the whole request at the start of `received` (its head and its announced body); 0 while part of it
// is still to come.
qsizetype wholeRequestLength(const QByteArray& received)
{
    const qsizetype headEnd = received.indexOf(kHeadEnd);
    if (headEnd < 0)
        return 0;
    qsizetype bodyLength = 0;
    for (const QByteArray& line : received.left(headEnd).split('\n')) {
        if (line.toLower().startsWith(kContentLength))
            bodyLength = line.mid(kContentLength.size()).trimmed().toLongLong();
    }
    const qsizetype whole = headEnd + kHeadEnd.size() + bodyLength;
    return received.size() >= whole ? whole : 0;
}

}  // namespace

CloseDelimitedServer::CloseDelimitedServer(QByteArray body) : m_body(std::move(body))
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The request so far, kept on the socket until it is whole.
                QByteArray received = socket->property("received").toByteArray() + socket->readAll();
                socket->setProperty("received", received);
                if (socket->state() != QAbstractSocket::ConnectedState || wholeRequestLength(received) == 0)
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + m_body);
                socket->disconnectFromHost();
                ++m_answers;
            });
        }
    });
}

bool CloseDelimitedServer::start()
{
    return m_server.listen(QHostAddress::LocalHost);
}

}  // namespace vesk::test
