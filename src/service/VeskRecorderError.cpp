#include "service/VeskRecorderError.h"

namespace vesk {

VeskRecorderError::VeskRecorderError(Kind kind, const QString& description, int status, QString message,
                                     std::optional<VeskUsageSummary> usage)
    : Error(description), m_kind(kind), m_status(status), m_message(std::move(message)), m_usage(std::move(usage))
{
}

VeskRecorderError VeskRecorderError::unauthorizedDetail(const QString& detail)
{
    return {Kind::unauthorizedDetail,
            QStringLiteral("Vesk rejected the API token (") + detail +
                QStringLiteral("). Regenerate in Vesk personal settings."),
            0, detail};
}

VeskRecorderError VeskRecorderError::validation(const QString& message)
{
    return {Kind::validation, message, 0, message};
}

VeskRecorderError VeskRecorderError::usageLimit(std::optional<VeskUsageSummary> usage, const QString& message)
{
    return {Kind::usageLimit, message, 0, message, std::move(usage)};
}

VeskRecorderError VeskRecorderError::notConfigured(const QString& message)
{
    return {Kind::notConfigured, message, 0, message};
}

VeskRecorderError VeskRecorderError::activitySyncUnavailable(const QString& message)
{
    return {Kind::activitySyncUnavailable, message, 0, message};
}

VeskRecorderError VeskRecorderError::server(int status, const QString& message)
{
    return {Kind::server, QStringLiteral("Vesk error (") + QString::number(status) + QStringLiteral("): ") + message,
            status, message};
}

VeskRecorderError VeskRecorderError::serverUnavailable(int status)
{
    return {Kind::serverUnavailable,
            QStringLiteral("Vesk is temporarily unavailable (server timeout). This usually means the web app or "
                           "database is having issues — try again in a few minutes."),
            status};
}

VeskRecorderError VeskRecorderError::network(const QString& message)
{
    return {Kind::network, message, 0, message};
}

VeskRecorderError VeskRecorderError::unreachable()
{
    return network(unreachableSentence());
}

QString VeskRecorderError::unreachableSentence()
{
    return QStringLiteral("Vesk can't be reached.");
}

VeskRecorderError VeskRecorderError::unauthorized()
{
    return {Kind::unauthorized, QStringLiteral("Invalid token — regenerate in Vesk personal settings (Desktop recorder).")};
}

VeskRecorderError VeskRecorderError::emptyContent()
{
    // One sentence serves both an empty transcript and an empty note.
    return {Kind::emptyContent, QStringLiteral("Transcript is empty — nothing to sync.")};
}

VeskRecorderError VeskRecorderError::invalidResponse()
{
    return {Kind::invalidResponse, QStringLiteral("Vesk returned a response we couldn't read.")};
}

}  // namespace vesk
