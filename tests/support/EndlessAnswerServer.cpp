#include "EndlessAnswerServer.h"

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

namespace vesk::test {

namespace {

constexpr qsizetype answerChunkBytes = 64 * 1024;
// Written ahead of what the socket has sent: enough to keep a loopback connection busy, small next to any bound.
constexpr qint64 writtenAhead = 2 * answerChunkBytes;
// What one compressed chunk decodes to.
constexpr qsizetype compressedChunkDecodes = 1024 * 1024;
const QByteArray answerHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n";

QByteArray chunked(const QByteArray& data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// JSON white space after an opening brace, which a reader cannot end.
QByteArray whiteSpace(qsizetype size, bool first)
{
    QByteArray data(size, ' ');
    if (first)
        data[0] = '{';
    return data;
}

// The body's pieces, each framed as a chunk: the first (with the opening brace) and the one repeated after it.
struct BodyPieces {
    QByteArray first;
    QByteArray next;
    qint64 decodes = 0;  // what each piece decodes to
};

BodyPieces identityPieces()
{
    return {chunked(whiteSpace(answerChunkBytes, true)), chunked(whiteSpace(answerChunkBytes, false)), answerChunkBytes};
}

// A gzip stream that never finishes: after each piece a full flush, so that no later piece refers back to an
// earlier one and the same compressed piece can follow itself for ever.
BodyPieces gzipPieces()
{
    z_stream stream{};
    constexpr int gzipWindowBits = 15 + 16;
    constexpr int memoryLevel = 9;
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzipWindowBits, memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const auto compress = [&stream](QByteArray input) {
        QByteArray output(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(input.size()))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        deflate(&stream, Z_FULL_FLUSH);
        output.truncate(output.size() - static_cast<qsizetype>(stream.avail_out));
        return output;
    };
    BodyPieces pieces;
    pieces.first = chunked(compress(whiteSpace(compressedChunkDecodes, true)));
    pieces.next = chunked(compress(whiteSpace(compressedChunkDecodes, false)));
    pieces.decodes = compressedChunkDecodes;
    deflateEnd(&stream);
    return pieces;
}

}  // namespace

class EndlessAnswerServer::Writer : public QObject {
public:
    Writer(qint64 limit, Encoding encoding, std::atomic<qint64>& sent)
        : m_limit(limit),
          m_pieces(encoding == Encoding::gzip ? gzipPieces() : identityPieces()),
          m_head(answerHead + (encoding == Encoding::gzip ? QByteArray("Content-Encoding: gzip\r\n") : QByteArray()) +
                 "\r\n"),
          m_sent(sent)
    {
    }
    // The sockets go while the table they report to is still there.
    ~Writer() override
    {
        for (QTcpSocket* socket : findChildren<QTcpSocket*>())
            socket->disconnect(this);
        qDeleteAll(findChildren<QTcpServer*>(Qt::FindDirectChildrenOnly));
    }

    // 0 when the body could not be made or no port be bound.
    quint16 listen()
    {
        if (m_pieces.decodes == 0)
            return 0;
        auto* server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost))
            return 0;
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_clients.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        return server->serverPort();
    }

private:
    struct Client {
        QByteArray request;
        bool answering = false;
        qint64 bodySent = 0;
    };

    // The answer starts once the request's head and its announced body are in.
    void readRequest(QTcpSocket* socket)
    {
        Client& client = m_clients[socket];
        client.request += socket->readAll();
        if (client.answering)
            return;
        const qsizetype headEnd = client.request.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        qint64 announced = 0;
        for (const QByteArray& line : client.request.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                announced = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        if (client.request.size() - headEnd - 4 < announced)
            return;
        client.answering = true;
        socket->write(m_head);
        pump(socket);
    }

    void pump(QTcpSocket* socket)
    {
        const auto it = m_clients.find(socket);
        if (it == m_clients.end() || !it->answering)
            return;
        while (socket->bytesToWrite() < writtenAhead && it->bodySent < m_limit) {
            socket->write(it->bodySent == 0 ? m_pieces.first : m_pieces.next);
            it->bodySent += m_pieces.decodes;
            m_sent += m_pieces.decodes;
        }
        if (it->bodySent >= m_limit)
            socket->disconnectFromHost();
    }

    const qint64 m_limit;
    const BodyPieces m_pieces;
    const QByteArray m_head;
    std::atomic<qint64>& m_sent;
    QHash<QTcpSocket*, Client> m_clients;
};

EndlessAnswerServer::EndlessAnswerServer(qint64 limitBytes, Encoding encoding)
{
    m_writer = new Writer(limitBytes, encoding, m_sent);
    m_writer->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("endless answers"));
    m_thread.start();
}

EndlessAnswerServer::~EndlessAnswerServer()
{
    m_occupier.reset();
    m_thread.quit();
    m_thread.wait();
}

bool EndlessAnswerServer::start()
{
    QMetaObject::invokeMethod(m_writer, [this] { m_port = m_writer->listen(); }, Qt::BlockingQueuedConnection);
    return m_port != 0;
}

void EndlessAnswerServer::occupyCallerOnceAnswering(std::chrono::milliseconds busy)
{
    m_occupier = std::make_unique<QTimer>();
    m_occupier->setInterval(std::chrono::milliseconds(1));
    QObject::connect(m_occupier.get(), &QTimer::timeout, m_occupier.get(), [this, busy] {
        if (bytesSent() == 0)
            return;
        m_occupier->stop();
        QThread::msleep(static_cast<unsigned long>(busy.count()));
    });
    m_occupier->start();
}

QString EndlessAnswerServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

}  // namespace vesk::test
