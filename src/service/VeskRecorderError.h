#pragma once

#include "core/Error.h"
#include "service/VeskUsageSummary.h"

#include <QString>
#include <optional>

namespace vesk {

// A failure of a web-service request. Its description is the sentence users see in status lines, panels and
// toasts; callers that react to a particular failure (the usage limit, a busy server) look at `kind()`.
class VeskRecorderError : public Error {
public:
    enum class Kind {
        unauthorizedDetail,
        validation,
        usageLimit,
        notConfigured,
        activitySyncUnavailable,
        server,
        serverUnavailable,
        network,
        unauthorized,
        emptyContent,
        invalidResponse,
    };

    static VeskRecorderError unauthorizedDetail(const QString& detail);
    static VeskRecorderError validation(const QString& message);
    static VeskRecorderError usageLimit(std::optional<VeskUsageSummary> usage, const QString& message);
    static VeskRecorderError notConfigured(const QString& message);
    static VeskRecorderError activitySyncUnavailable(const QString& message);
    static VeskRecorderError server(int status, const QString& message);
    static VeskRecorderError serverUnavailable(int status);
    static VeskRecorderError network(const QString& message);
    // A `network` failure of the transport itself (no such host, refused, reset, no route), described by
    // `unreachableSentence`: the platform's words are a developer's message and go to the log only.
    static VeskRecorderError unreachable();
    static VeskRecorderError unauthorized();
    static VeskRecorderError emptyContent();
    static VeskRecorderError invalidResponse();

    Kind kind() const { return m_kind; }
    static QString unreachableSentence();
    // The failure `unreachable` made: the service could not be reached at all.
    bool isUnreachable() const { return m_kind == Kind::network && m_message == unreachableSentence(); }
    // The HTTP status of `server` and `serverUnavailable`; 0 for the other cases.
    int status() const { return m_status; }
    // The message (or, for `unauthorizedDetail`, the detail) the case carries; empty for cases without one.
    QString message() const { return m_message; }
    // The usage that a `usageLimit` carries, when the service sent it.
    std::optional<VeskUsageSummary> usage() const { return m_usage; }

private:
    VeskRecorderError(Kind kind, const QString& description, int status = 0, QString message = {},
                      std::optional<VeskUsageSummary> usage = std::nullopt);

    Kind m_kind;
    int m_status;
    QString m_message;
    std::optional<VeskUsageSummary> m_usage;
};

}  // namespace vesk
