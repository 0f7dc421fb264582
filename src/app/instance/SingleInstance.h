#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;

namespace vesk {

class InstanceLock;

// Keeps one running instance per user. The process that holds the lock beside the socket is the primary and
// listens on a local socket that only its user may open; every other launch hands its command-line arguments (for
// example a sign-in callback URL) to it and exits. The kernel releases the lock when its holder dies, so who is
// primary never depends on how fast a busy instance answers.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath` empty: the per-user default in the runtime folder.
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // Becomes the primary instance, or returns false when another live instance of this user holds the lock. A
    // socket left behind by a crashed instance is taken over.
    bool listen();

    // How long a launch tries to reach the running instance, one try's wait for the connection (a stopped or busy
    // primary is tried again until the whole time is up), and the longest a hand-off can take in all: the writing
    // and the closing may each wait one more try's time past the first.
    static constexpr int handOffTimeoutMs = 10000;
    static constexpr int connectTryMs = 1000;
    static constexpr int longestHandOffMs = handOffTimeoutMs + 2 * connectTryMs;

    // Sends the arguments to the primary instance, trying again while it is busy or not yet listening, for up to
    // `timeoutMs`; true when they were delivered. Never removes or takes over the socket.
    static bool sendToPrimary(const QString& socketPath, const QStringList& arguments,
                              int timeoutMs = handOffTimeoutMs);

    // Encoding shared by sender and receiver: one JSON array of strings.
    static QByteArray encode(const QStringList& arguments);
    static std::optional<QStringList> decode(const QByteArray& bytes);

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    std::unique_ptr<InstanceLock> m_lock;
};

}  // namespace vesk
