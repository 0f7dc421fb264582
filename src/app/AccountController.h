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
public:
    explicit AccountController(QObject* parent = nullptr);

    bool isSignedIn() const { return m_isSignedIn; }
    QString statusMessage() const { return m_statusMessage; }

    // Re-reads the token store.
    void refresh();
    void startBrowserSignIn();
    // Completes a sign-in from a callback URL. Failures end in `statusMessage`; the earlier state stays.
    QCoro::Task<> handleCallback(QUrl url);

signals:
    void isSignedInChanged(bool isSignedIn);
    void statusMessageChanged(const QString& message);

private:
    void setSignedIn(bool value);
    void setStatusMessage(const QString& message);

    bool m_isSignedIn = false;
    QString m_statusMessage;
};

}  // namespace vesk
