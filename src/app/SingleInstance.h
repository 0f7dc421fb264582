#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;

namespace vesk {

// Keeps one running instance per user. The first process listens on a local socket that only its user may
// open; a later process hands its command-line arguments (for example a sign-in callback URL) to it and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath` empty: the per-user default in the runtime folder.
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // Becomes the primary instance, or returns false when another live instance owns the socket. A socket left
    // behind by a crashed instance is taken over.
    bool listen();

    // Sends the arguments to the primary instance; true when they were delivered.
    static bool sendToPrimary(const QString& socketPath, const QStringList& arguments, int timeoutMs = 3000);

    // Encoding shared by sender and receiver: one JSON array of strings.
    static QByteArray encode(const QStringList& arguments);
    static std::optional<QStringList> decode(const QByteArray& bytes);

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

}  // namespace vesk
