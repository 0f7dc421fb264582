#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

namespace vesk {

// The signed-in state of the program and the browser sign-in round: starts the sign-in, receives the callback
// URL that a second launch handed over, exchanges it for the API token and keeps the token in the Secret
// Service. Lives on the GUI thread for the life of the process.
class AccountController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
public:
    // Starts the first read of the token store; the state is "checking" until it answers, so that nothing waits
    // for the store (which may be locked, or slow to answer) before the window shows.
    explicit AccountController(QObject* parent = nullptr);

    bool isSignedIn() const { return m_isSignedIn; }
    QString statusMessage() const { return m_statusMessage; }
    bool isChecking() const { return m_isChecking; }

    // Re-reads the token store. An answer that arrives after a sign-in completed meanwhile is dropped.
    QCoro::Task<> refresh();
    void startBrowserSignIn();
    // Completes a sign-in from a callback URL. Failures end in `statusMessage`; the earlier state stays.
    QCoro::Task<> handleCallback(QUrl url);

signals:
    void isSignedInChanged(bool isSignedIn);
    void statusMessageChanged(const QString& message);
    void isCheckingChanged(bool isChecking);

private:
    void setSignedIn(bool value);
    void setStatusMessage(const QString& message);
    void setChecking(bool value);

    bool m_isSignedIn = false;
    bool m_isChecking = false;
    // Counts changes of the signed-in state made by a sign-in, so that an older read does not undo one.
    quint64 m_signInGeneration = 0;
    int m_pendingReads = 0;
    QString m_statusMessage;
};

}  // namespace vesk
