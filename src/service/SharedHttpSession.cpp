#include "service/SharedHttpSession.h"

#include "core/Error.h"
#include "core/NetworkSession.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>

namespace vesk::SharedHttpSession {

namespace {

const QByteArray kContentLengthHeader = "Content-Length";
const QByteArray kTransferEncodingHeader = "Transfer-Encoding";
const QByteArray kChunkedCoding = "chunked";

}  // namespace

QCoro::Task<Reply> send(QNetworkRequest request, QByteArray method, QByteArray body, Limits limits,
                        CancellationToken cancel)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(0);  // the limit is kept on the shared clock
    Reply reply(NetworkSession::sendOnce(NetworkSession::manager(), request, method, body), [](QNetworkReply* r) { r->deleteLater(); });
    NetworkSession::TransferWatch watch(reply.get(),
                                        {.idle = limits.idle,
                                         .exchange = limits.total,
                                         .firstAnswerByte = limits.firstAnswerByte,
                                         .replyBytes = limits.replyBytes});
    QObject::connect(cancel.state(), &CancellationState::cancelled, reply.get(), &QNetworkReply::abort);
    if (cancel.isCancelled())
        reply->abort();
    if (!reply->isFinished()) {
        // Awaited through a named pointer (the await rule, core/Async.h).
        QNetworkReply* const pending = reply.get();
        co_await pending;
    }
    watch.stop();
    cancel.throwIfCancelled();
    if (watch.fellSilent())
        throw NetworkSession::AnswerFellSilentError();
    if (watch.timedOut() && watch.answerBegan())
        throw NetworkSession::AnswerUnfinishedError();
    if (watch.timedOut())
        throw TimeoutError(QStringLiteral("The request timed out."));
    if (watch.tooLarge())
        throw NetworkSession::ReplyTooLargeError();
    co_return reply;
}

bool failedBeforeTheAnswersEnd(const QNetworkReply& reply)
{
    if (!NetworkSession::isTransportFailure(reply.error()))
        return false;
    const bool closed = reply.error() == QNetworkReply::RemoteHostClosedError
                        || reply.error() == QNetworkReply::ContentReSendError;
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const bool endsAtClose = !reply.hasRawHeader(kContentLengthHeader)
                             && !reply.rawHeader(kTransferEncodingHeader).toLower().contains(kChunkedCoding);
    return !(closed && answered && endsAtClose);
}

}  // namespace vesk::SharedHttpSession
