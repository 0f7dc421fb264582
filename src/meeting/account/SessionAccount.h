#pragma once

#include "meeting/base/SessionStates.h"
#include "service/VeskRecorderAPI.h"
#include "service/VeskUsageSummary.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

// The user's account as the session sees it: the stored token and whether it reads as signed in, the browser
// sign-in and its callback exchange, sign-out, the month's usage and the saving of the address and token drafts.
// Owned by the session; its companions (notes, activity tracking) follow `signedIn`, `signedOut` and
// `backgroundServicesStarted` instead of being driven by the session.
class SessionAccount : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString apiBaseURLDraft READ apiBaseURLDraft WRITE setApiBaseURLDraft NOTIFY apiBaseURLDraftChanged)
    Q_PROPERTY(QString veskTokenDraft READ veskTokenDraft WRITE setVeskTokenDraft NOTIFY veskTokenDraftChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(SessionLoadState connectState READ connectState NOTIFY connectStateChanged)
    // A read of the token store has not answered yet (a slow or stopped keyring): the sign-in state is not known.
    Q_PROPERTY(bool isCheckingSignIn READ isCheckingSignIn NOTIFY isCheckingSignInChanged)
    Q_PROPERTY(std::optional<VeskUsageSummary> usageSummary READ usageSummary NOTIFY usageSummaryChanged)

public:
    using LoadState = SessionLoadState;

    // `meetingStatus` is the session's status: the usage is not asked for while a meeting records or finishes.
    explicit SessionAccount(const SessionStatus& meetingStatus, QObject* parent = nullptr);

    const QString& apiBaseURLDraft() const { return m_apiBaseURLDraft; }
    const QString& veskTokenDraft() const { return m_veskTokenDraft; }
    bool isSignedIn() const { return m_isSignedIn; }
    const LoadState& connectState() const { return m_connectState; }
    bool isCheckingSignIn() const { return m_pendingTokenReads > 0; }
    const std::optional<VeskUsageSummary>& usageSummary() const { return m_usageSummary; }
    // The settings form's fields.
    void setApiBaseURLDraft(const QString& value);
    void setVeskTokenDraft(const QString& value);
    // Direct state changes, for start-up and tests; the flows below are what the program uses.
    void setIsSignedIn(bool value);
    void setConnectState(const LoadState& value);
    void setUsageSummary(const std::optional<VeskUsageSummary>& value);

    // ---- Token reads ----
    // The stored API token; the one place the session reads it.
    static QCoro::Task<std::optional<QString>> loadStoredAPIToken();
    // The address and token a request to the service needs; none when no token is stored.
    static QCoro::Task<std::optional<VeskAPICredentials>> apiCredentials();
    // The read at creation: fills the draft and the signed-in flag when the store answers.
    void startInitialTokenRead();
    // `isSignedIn` = a non-blank token is stored.
    QCoro::Task<> refreshSignInState();

    // ---- Browser sign-in ----
    // The sign-in buttons: `connectState` loading, then the browser's connect page.
    void startBrowserSignIn();
    // The connect page's address of the sign-in under way (waiting for the browser, or failed because no browser
    // could open it); it changes only together with `connectState` (cleared before a new start, by a cancel and by
    // a completed sign-in).
    std::optional<QUrl> signInAddress() const { return m_signInAddress; }
    // The user gave up waiting for the browser: the pending sign-in is forgotten and the buttons are offered again.
    void cancelBrowserSignIn();
    // A callback URL handed to the program; the exchange accepts only the pending sign-in's state, once.
    void handleConnectURL(const QUrl& url);
    QCoro::Task<> completeConnect(QUrl url);

    // ---- Sign-out and settings ----
    QCoro::Task<> signOut();
    // Stores the drafts. An address that `VeskRecorderAPI::baseURLRefusal` refuses is not stored; an address of
    // another service (scheme, host or port) signs the user out first instead of storing the token draft, and is
    // not stored either (with `settingsSaveFailed`) while the keyring keeps the token.
    QCoro::Task<> saveSettings();
    static bool isSameService(const QString& baseURL, const QString& otherBaseURL);

    // ---- Usage ----
    // Reads the month's usage; a failure leaves the previous figures.
    QCoro::Task<> refreshUsage();
    // The last request to the service that ended, whichever part of the program sent it, could not reach it;
    // `serviceUnreachableChanged` follows every change.
    bool serviceUnreachable() const;
    // What every place that shows the account says while signed in and the service cannot be reached.
    static QString unreachableLine();
    std::optional<QString> usageSummaryText() const;
    static QString usageLine(const VeskUsageSummary& usage);

    // Tells the companions that the program's background work has begun.
    void announceBackgroundServicesStarted() { emit backgroundServicesStarted(); }

signals:
    void apiBaseURLDraftChanged();
    void veskTokenDraftChanged();
    void isSignedInChanged();
    void connectStateChanged();
    void isCheckingSignInChanged();
    void usageSummaryChanged();
    void serviceUnreachableChanged();
    // A browser sign-in completed and the usage was read with the new token.
    void signedIn();
    // The stored token is gone and the account state is reset.
    void signedOut();
    void backgroundServicesStarted();
    // Saving the settings failed (the token draft not stored, or the token of the former service not removed);
    // the sentence says why.
    void settingsSaveFailed(const QString& message);
    // Saving moved a signed-in account to another service's address: its token is gone and the user signs in anew.
    void signedOutForAnotherService();

private:
    // Every read of the stored token, counted while it waits for the store.
    QCoro::Task<std::optional<QString>> readTokenCounted();
    void applySignInToken(const std::optional<QString>& token);
    static QCoro::Task<qint32> removeStoredAPITokens();
    // The account as signed out, once its token is gone from the keyring.
    void forgetSignIn();
    // Stores the address, shows it in the draft and refreshes the usage without waiting.
    void storeApiBaseURL(const QString& baseURL);
    bool meetingBusy() const;

    const SessionStatus& m_meetingStatus;
    QString m_apiBaseURLDraft;
    QString m_veskTokenDraft;
    bool m_isSignedIn = false;
    LoadState m_connectState;
    std::optional<QUrl> m_signInAddress;
    std::optional<VeskUsageSummary> m_usageSummary;
    // Raised whenever the sign-in state is set, so a slower start-up read of the token never overwrites the
    // outcome of a sign-in that completed first.
    quint64 m_signInGeneration = 0;
    int m_pendingTokenReads = 0;
};

}  // namespace vesk
