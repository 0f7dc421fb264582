#pragma once

#include "activity/ActivitySessionAccess.h"

#include <QObject>
#include <QPointer>
#include <optional>

namespace vesk {

class TranscriptionSession;

// The meeting session as activity tracking reads it. The service tells accounts apart by no id of its own, so an
// account is known by a digest of the address and token it was signed in with: a new sign-in (another account, or
// the same one with a fresh token) never inherits blocks recorded under the previous one. The digest is worked out
// whenever the stored token is read and whenever the sign-in state moves; until the first read answers the
// identity is unknown, and tracking captures and sends nothing.
class SessionActivityAccess final : public QObject, public ActivitySessionAccess {
    Q_OBJECT
public:
    explicit SessionActivityAccess(TranscriptionSession& session, QObject* parent = nullptr);

    bool isSignedIn() const override;
    std::optional<QString> accountIdentity() const override;
    bool isMeetingBusy() const override;
    std::optional<QString> selectedWorkspaceID() const override;
    QCoro::Task<std::optional<VeskAPICredentials>> apiCredentials() const override;

    // Reads the stored token again and settles the identity from it.
    QCoro::Task<> refreshIdentity();

    // A one-way digest of the credentials, the same for the same address and token; the token cannot be read back
    // from it, so it may be written to the buffer file.
    static QString identityOf(const VeskAPICredentials& credentials);

private:
    void adoptCredentials(const std::optional<VeskAPICredentials>& credentials, quint64 generation) const;

    // Tracking may outlive the session by a moment while the program ends: an upload that resumes then finds no
    // account rather than a session that is gone.
    QPointer<TranscriptionSession> m_session;
    // Settled by reads, which the interface makes const.
    mutable std::optional<QString> m_identity;
    // Raised by every read, so an older read that answers late never overwrites a newer one.
    mutable quint64 m_readGeneration = 0;
};

}  // namespace vesk
