#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>

class QTimer;

namespace vesk::test {

// An HTTP server on 127.0.0.1 that answers every request, GET or POST, with status 200 and a chunked JSON body
// that does not end: it keeps writing while the client keeps reading, and stops only when `limitBytes` of the body
// (as the client decodes it) have gone out or the client leaves. It runs on a thread of its own and writes only
// what the socket has taken, so its own memory stays at a chunk or two whatever the client does; a client that
// stops reading stalls it. Compressed, the body goes out gzip-encoded, a thousand times smaller on the wire than
// what it decodes to.
class EndlessAnswerServer {
public:
    enum class Encoding { identity, gzip };

    explicit EndlessAnswerServer(qint64 limitBytes, Encoding encoding = Encoding::identity);
    ~EndlessAnswerServer();
    EndlessAnswerServer(const EndlessAnswerServer&) = delete;
    EndlessAnswerServer& operator=(const EndlessAnswerServer&) = delete;

    // False when no port could be bound.
    bool start();
    QString address() const;
    // Body bytes written to every client so far, as the clients decode them.
    qint64 bytesSent() const { return m_sent.load(); }
    // Once the answer has begun, keeps the calling thread (the client's GUI thread) busy for `busy`, as a long
    // layout or a slow paint does: what the client's network thread reads meanwhile piles up unless that thread
    // is held to a bound of its own.
    void occupyCallerOnceAnswering(std::chrono::milliseconds busy);

private:
    class Writer;
    QThread m_thread;
    Writer* m_writer = nullptr;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent{0};
    std::unique_ptr<QTimer> m_occupier;
};

}  // namespace vesk::test
