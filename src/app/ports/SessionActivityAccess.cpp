#include "app/ports/SessionActivityAccess.h"

#include "meeting/session/TranscriptionSession.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QUrl>

namespace vesk {

SessionActivityAccess::SessionActivityAccess(TranscriptionSession& session, QObject* parent)
    : QObject(parent), m_session(&session)
{
    connect(&session.account(), &SessionAccount::isSignedInChanged, this, [this] { refreshIdentity(); });
    refreshIdentity();
}

bool SessionActivityAccess::isSignedIn() const
{
    return m_session && m_session->account().isSignedIn();
}

std::optional<QString> SessionActivityAccess::accountIdentity() const
{
    return isSignedIn() ? m_identity : std::nullopt;
}

bool SessionActivityAccess::isMeetingBusy() const
{
    if (!m_session)
        return false;
    const auto kind = m_session->status().kind();
    return kind == SessionStatus::Kind::loadingModel || kind == SessionStatus::Kind::recording
        || kind == SessionStatus::Kind::processing;
}

std::optional<QString> SessionActivityAccess::selectedWorkspaceID() const
{
    if (!m_session)
        return std::nullopt;
    const std::optional<VeskWorkspace> workspace = m_session->taskDraft().selectedWorkspace();
    if (!workspace || workspace->id.isEmpty())
        return std::nullopt;
    return workspace->id;
}

QCoro::Task<std::optional<VeskAPICredentials>> SessionActivityAccess::apiCredentials() const
{
    // Every read also settles the identity, so an upload never runs under an identity older than its token.
    QPointer<const SessionActivityAccess> self(this);
    const quint64 generation = ++m_readGeneration;
    auto reading = SessionAccount::apiCredentials();
    const std::optional<VeskAPICredentials> credentials = co_await reading;
    if (self)
        self->adoptCredentials(credentials, generation);
    co_return credentials;
}

QCoro::Task<> SessionActivityAccess::refreshIdentity()
{
    auto reading = apiCredentials();
    co_await reading;
}

void SessionActivityAccess::adoptCredentials(const std::optional<VeskAPICredentials>& credentials,
                                             quint64 generation) const
{
    if (generation != m_readGeneration)
        return;
    m_identity = credentials ? std::optional<QString>(identityOf(*credentials)) : std::nullopt;
}

QString SessionActivityAccess::identityOf(const VeskAPICredentials& credentials)
{
    // The address as the service sees it: letter case and a trailing slash do not make another account.
    QUrl address(credentials.baseURL.trimmed());
    address.setHost(address.host().toLower());
    QString normalized = address.toString(QUrl::NormalizePathSegments);
    while (normalized.endsWith(QLatin1Char('/')))
        normalized.chop(1);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(normalized.toUtf8());
    digest.addData(QByteArrayView("\n"));
    digest.addData(credentials.token.trimmed().toUtf8());
    return QString::fromLatin1(digest.result().toHex().left(32));
}

}  // namespace vesk
