#include "core/NetworkSession.h"

#include "core/Cancellation.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <algorithm>
#include <cstring>

namespace vesk::NetworkSession {

namespace {

// A request body that can be read once and never rewound, which is what stops Qt from sending it again.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes, QObject* parent) : QIODevice(parent), m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_read);
        if (count <= 0)
            return m_read >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_read, static_cast<size_t>(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};


}  // namespace

QNetworkAccessManager& manager()
{
    static QNetworkAccessManager* const session = [] {
        auto* network = new QNetworkAccessManager;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            network->moveToThread(app->thread());
            network->setParent(app);
        }
        return network;
    }();
    return *session;
}

void abortTransfers()
{
    for (QNetworkReply* reply : manager().findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        if (reply->isRunning())
            reply->abort();
}

struct TransferWatch::State {
    Clock::Duration start;
    Clock::Duration lastActivity;
    bool answerBegan = false;  // a byte of the answer's body has come
    bool timedOut = false;
    bool fellSilent = false;
    bool tooLarge = false;
    CancellationToken stop;
    // Cancelled when the answer begins, so that the watch leaves its wait for the first byte for the idle one.
    CancellationToken answerBegins;
};

namespace {

QCoro::Task<> watch(QPointer<QNetworkReply> reply, std::shared_ptr<TransferWatch::State> state, TransferLimits limits)
{
    const auto after = [](Clock::Duration from, Clock::Duration limit) {
        return limit == Clock::Duration::max() ? Clock::Duration::max() : from + limit;
    };
    const bool waitsForAnswer = limits.firstAnswerByte != Clock::Duration::max();
    while (reply && !reply->isFinished()) {
        const bool idleCounts = !waitsForAnswer || state->answerBegan;
        const Clock::Duration idleDeadline =
            idleCounts ? after(state->lastActivity, limits.idle) : Clock::Duration::max();
        const Clock::Duration answerDeadline =
            state->answerBegan ? Clock::Duration::max() : after(state->start, limits.firstAnswerByte);
        const Clock::Duration deadline = std::min({idleDeadline, answerDeadline, after(state->start, limits.exchange),
                                                   after(state->start, limits.request)});
        if (deadline == Clock::Duration::max())
            co_return;
        const Clock::Duration now = Clock::shared().now();
        if (now >= deadline) {
            state->timedOut = true;
            state->fellSilent = state->answerBegan && deadline == idleDeadline;
            reply->abort();
            co_return;
        }
        const CancellationToken wake = state->answerBegan ? state->stop : state->answerBegins;
        const bool slept = co_await Clock::shared().sleepFor(deadline - now, wake);
        if (!slept && state->stop.isCancelled())
            co_return;
    }
}

// The answer is counted where the caller will read it, in the reply's own buffer, at every piece that arrives; it
// comes as the server sent it (see `sendOnce`). Without a read buffer size Qt's network thread reads on unchecked
// while the pieces wait to be handed over; with one as small as the limit it may stall just short of it. Twice the
// limit lets the count pass the limit while the memory stays bounded.
//
// Qt passes the size on to its network thread only while that thread holds the request. A request without a
// body starts inside the call that made the reply, so the size set here arrives after it; a request with a body
// (a POST) starts on the event loop's next turn, after this function, and the size set here is lost: the answer
// was read without any bound, hundreds of MB before the first count. The size is therefore set once more from
// the event loop, queued behind that start, so that it reaches the network thread right behind the request.
void capReply(QNetworkReply* reply, const std::shared_ptr<TransferWatch::State>& state, qint64 limit)
{
    const qint64 readBuffer = 2 * limit + 64 * 1024;
    reply->setReadBufferSize(readBuffer);
    QMetaObject::invokeMethod(
        reply, [reply, readBuffer] { reply->setReadBufferSize(readBuffer); }, Qt::QueuedConnection);
    const auto check = [reply, state, limit] {
        bool announcedTooMuch = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announcedTooMuch);
        announcedTooMuch = announcedTooMuch && announced > limit;
        if (!state->tooLarge && (announcedTooMuch || reply->bytesAvailable() > limit)) {
            state->tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

}  // namespace

TransferWatch::TransferWatch(QNetworkReply* reply, TransferLimits limits) : m_state(std::make_shared<State>())
{
    m_state->start = m_state->lastActivity = Clock::shared().now();
    const auto touch = [state = m_state] { state->lastActivity = Clock::shared().now(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, touch);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, touch);
    // Qt holds back progress signals that follow each other within a tenth of a second; every piece of the answer
    // still announces itself as ready to read.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [state = m_state] {
        state->lastActivity = Clock::shared().now();
        if (!state->answerBegan) {
            state->answerBegan = true;
            state->answerBegins.cancel();
        }
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, touch);
    if (limits.replyBytes != std::numeric_limits<qint64>::max())
        capReply(reply, m_state, limits.replyBytes);
    watch(QPointer<QNetworkReply>(reply), m_state, limits);
}

TransferWatch::~TransferWatch()
{
    stop();
}

void TransferWatch::stop()
{
    m_state->stop.cancel();
    m_state->answerBegins.cancel();
}

bool TransferWatch::timedOut() const
{
    return m_state->timedOut;
}

bool TransferWatch::fellSilent() const
{
    return m_state->fellSilent;
}

bool TransferWatch::answerBegan() const
{
    return m_state->answerBegan;
}

bool TransferWatch::tooLarge() const
{
    return m_state->tooLarge;
}

QNetworkReply* sendOnce(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& method,
                        const QByteArray& body)
{
    // Asked for as it is, never compressed. Qt decodes a compressed answer only as the caller reads it: until then
    // it announces no bytes (no readyRead, no progress) while its read buffer fills with compressed ones, so an
    // answer that decodes without end would never be counted past its bound and would stall at that buffer until
    // a deadline. With the header set by the caller Qt decodes nothing: a server that compresses all the same
    // has its bytes counted as they arrive.
    QNetworkRequest plain(request);
    plain.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    // Named operations, so that file: URLs work too (Qt serves those for GET and HEAD only).
    if (method == "GET" && body.isEmpty())
        return network.get(plain);
    if (method == "HEAD")
        return network.head(plain);
    QNetworkRequest once(plain);
    once.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    once.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto* device = new OneShotBody(body, nullptr);
    QNetworkReply* reply = network.sendCustomRequest(once, method, device);
    device->setParent(reply);
    return reply;
}

bool isTransportFailure(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (error == QNetworkReply::ContentReSendError)
        return true;
    const bool contentError = error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError;
    const bool serverError = error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
    return !contentError && !serverError && error != QNetworkReply::ProtocolInvalidOperationError;
}

QString transportFailureText(const QNetworkReply& reply)
{
    if (reply.error() == QNetworkReply::ContentReSendError)
        return QStringLiteral("The connection to the server closed before it answered. The request was not sent "
                              "again, so that it cannot take effect twice.");
    return reply.errorString();
}

}  // namespace vesk::NetworkSession
