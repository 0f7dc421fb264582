#pragma once

#include "core/Clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <chrono>
#include <memory>

class QNetworkReply;

namespace vesk::SharedHttpSession {

// A finished reply; deleted (later) when the last owner lets go.
using Reply = std::shared_ptr<QNetworkReply>;

// How long a request may go without any bytes moving in either direction before it counts as timed out.
inline constexpr std::chrono::seconds kRequestTimeout{60};
// The longest a whole request may take, however steadily bytes trickle: enough for an upload slice on a slow line.
inline constexpr std::chrono::minutes kRequestDeadline{10};
// The largest answer read: these requests get short answers (a token, an upload's headers).
inline constexpr qint64 kMaxReplyBytes = 1024 * 1024;

struct Limits {
    Clock::Duration idle = kRequestTimeout;
    Clock::Duration total = kRequestDeadline;
    // When set, the longest wait for the answer's first byte; `idle` then counts from that byte on.
    Clock::Duration firstAnswerByte = Clock::Duration::max();
    qint64 replyBytes = kMaxReplyBytes;
};

// Sends a request that does not go through the web-service client (the sign-in code exchange, uploads to the
// video host) on the process's network session, and waits for its end. Redirects are not followed: these
// requests carry a one-time code or an upload signature, which must not travel to another host, and a redirect
// answer comes back like any other status. A request other than GET reaches the server at most once. When no
// bytes move for `limits.idle`, or the whole request takes longer than `limits.total` (on the shared clock), the
// request is aborted and TimeoutError("The request timed out.") thrown (NetworkSession::AnswerFellSilentError where the
// bytes stopped in the middle of the answer, NetworkSession::AnswerUnfinishedError where a begun answer ran past the
// whole request's limit); an answer longer than `limits.replyBytes`
// is aborted as it arrives and NetworkSession::ReplyTooLargeError thrown. Any other outcome, transport failures
// included, comes back as the finished reply. Cancelling `cancel` aborts the request and throws CancelledError.
QCoro::Task<Reply> send(QNetworkRequest request, QByteArray method, QByteArray body = {}, Limits limits = {},
                        CancellationToken cancel = {});

// Whether the transport failed before the finished reply's answer was whole (NetworkSession::isTransportFailure),
// where an answer without a length that is not chunked ends as HTTP has it, at the connection's close: such an
// answer is whole with the close. Qt calls that close a failure when the server answers and closes before Qt has
// noted the request as sent (a POST, whose body goes out as the socket takes it): it then means to send the request
// again and cannot, and fails the reply although every byte of the answer has been read.
bool failedBeforeTheAnswersEnd(const QNetworkReply& reply);

}  // namespace vesk::SharedHttpSession
