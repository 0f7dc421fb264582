#pragma once

#include "PrivateSessionBus.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace vesk::test {

// A private D-Bus session bus with GNOME Keyring's Secret Service on it, started once per test program, so that
// tests store and read real secrets without touching the user's keyring. The bus has no activation: only the
// keyring started here answers. DBUS_SESSION_BUS_ADDRESS points at the bus while the session runs.
//
// A program registers it before its tests run (`SecretServiceSession::install()` from a static initialiser).
// When the bus or the keyring cannot start, the set-up fails and with it the whole program: nothing is skipped.
// A test that needs a desktop without a Secret Service runs the program again as a child with
// VESK_TEST_WITHOUT_SECRET_SERVICE set; `install()` then registers nothing and returns null.
class SecretServiceSession : public ::testing::Environment {
public:
    static SecretServiceSession* install();
    // The installed session; null when none was installed.
    static SecretServiceSession* instance();

    void SetUp() override;
    void TearDown() override;

    bool isRunning() const;
    // The process ids of the bus and the keyring daemon while they run.
    QList<qint64> daemonProcessIds() const;

    // Locks the keyring's default collection, as the desktop does after a time or at the screen lock. Reading a
    // locked item asks for an unlock prompt, which nobody answers here. False with `failure()` set when the
    // keyring refused.
    bool lockDefaultCollection();
    // Stops the keyring daemon (SIGSTOP) so that calls to it wait without an answer, and lets it go on again.
    void pauseKeyring();
    void resumeKeyring();
    // Unlocks the default collection again with the keyring's password, without a prompt: the state every test
    // expects. The daemon keeps running, so clients keep their sessions with it.
    bool unlockDefaultCollection();
    QString busAddress() const { return m_busAddress; }
    // Why the session could not start, for the failure message.
    QString failure() const { return m_failure; }

private:
    bool startBus();
    bool startKeyring();
    void stopKeyring();
    void stop();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<QProcess> m_keyring;
    QString m_busAddress;
    QString m_failure;
    std::optional<QByteArray> m_formerAddress;
};

}  // namespace vesk::test
