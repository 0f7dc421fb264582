#pragma once

#include "core/Clock.h"
#include "core/Error.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <limits>
#include <memory>

class QNetworkAccessManager;

namespace vesk::NetworkSession {

// The process's one network session, shared by the web-service client, the sign-in exchange, uploads and model
// downloads. Created on first use, on the GUI thread, where every caller awaits; it belongs to the application
// object so that it ends before Qt does.
QNetworkAccessManager& manager();
// Ends every transfer still under way on the shared session, as the program quits: each waiting caller resumes
// with the transfer's cancellation and finishes, rather than staying suspended when the session goes.
void abortTransfers();

// Owns a reply; deletes it from the event loop, since it may still be inside one of its own signals.
struct LaterDelete {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using OwnedReply = std::unique_ptr<QNetworkReply, LaterDelete>;

// The limits of one transfer on the shared clock (so they hold across suspend and tests run them instantly);
// whichever is reached first aborts the reply. Unset limits never end it.
struct TransferLimits {
    Clock::Duration idle = Clock::Duration::max();      // longest wait with no bytes moving either way
    Clock::Duration exchange = Clock::Duration::max();  // longest time for the whole exchange
    Clock::Duration request = Clock::Duration::max();   // the request's own interval
    // Longest wait from the start for the first byte of the answer's body. When set, `idle` counts only once that
    // byte has come: a server that streams its answer may say nothing for minutes before it, and must not pause
    // for long after it.
    Clock::Duration firstAnswerByte = Clock::Duration::max();
    // Most bytes of the answer the reply may hold unread, counted as they arrive; one announcing more is refused
    // at its headers. For callers that read the whole answer at its end, over `sendOnce`.
    qint64 replyBytes = std::numeric_limits<qint64>::max();
};

// Raised where a server fell silent in the middle of its answer for longer than the idle limit.
class AnswerFellSilentError : public TimeoutError {
public:
    AnswerFellSilentError() : TimeoutError(QStringLiteral("The request timed out.")) {}
};

// Raised where the whole exchange took longer than its limit after the answer's body had begun.
class AnswerUnfinishedError : public TimeoutError {
public:
    AnswerUnfinishedError() : TimeoutError(QStringLiteral("The request timed out.")) {}
};

// Raised where a reply passed its size limit.
class ReplyTooLargeError : public Error {
public:
    ReplyTooLargeError() : Error(QStringLiteral("The server's answer is too large.")) {}
};

// Watches one reply against its limits from construction until destruction; the watch's sleeper ends with it,
// so nothing is left waiting once the awaited transfer has ended.
class TransferWatch {
public:
    TransferWatch(QNetworkReply* reply, TransferLimits limits);
    ~TransferWatch();
    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;

    // Ends the watch (the destructor does too); call it once the awaited transfer has ended.
    void stop();
    // True when a time limit was reached and the reply aborted because of it.
    bool timedOut() const;
    // True when that limit was the idle one, reached after the answer's body had begun: the server fell silent in
    // the middle of its answer.
    bool fellSilent() const;
    // True once a byte of the answer's body has come: a time limit reached after that cut the answer short.
    bool answerBegan() const;
    // True when the answer passed its size limit and the reply was aborted because of it.
    bool tooLarge() const;

    struct State;  // shared with the watching coroutine, which may outlive the watch by one wake-up

private:
    std::shared_ptr<State> m_state;
};

// Sends the request on `network` (the session above, or a test's own), asking for the answer uncompressed, so that
// its size counts as it arrives. GET and HEAD go out as usual (sending one again changes nothing). Every other method
// reaches the server at most once: Qt's HTTP layer sends a request again on a new connection when the server
// closed the old one without answering, which would double a created note or task; the body here cannot be
// rewound, so Qt fails such a request with ContentReSendError instead. The price: a request on a kept-alive
// connection that the server is just closing fails rather than being sent again.
QNetworkReply* sendOnce(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& method,
                        const QByteArray& body = {});

// Failures of the transport itself, as opposed to an HTTP answer that arrived with an error status.
bool isTransportFailure(QNetworkReply::NetworkError error);
// The sentence for a transport failure: Qt's own, except where it says nothing useful.
QString transportFailureText(const QNetworkReply& reply);

}  // namespace vesk::NetworkSession
