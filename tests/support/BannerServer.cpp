#include "BannerServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace vesk::test {

BannerServer::BannerServer(QByteArray greeting, QByteArray reply)
    : m_greeting(std::move(greeting)), m_reply(std::move(reply))
{
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                if (socket->state() != QAbstractSocket::ConnectedState)
                    return;
                socket->write(m_reply);
                socket->disconnectFromHost();
            });
            socket->write(m_greeting);
        }
    });
}

bool BannerServer::start()
{
    return m_server.listen(QHostAddress::LocalHost);
}

}  // namespace vesk::test
