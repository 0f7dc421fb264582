#pragma once

#include "platform/SecretStore.h"

#include <chrono>

namespace vesk {

// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet and others) through QtKeychain. Each pair is
// one item of the default collection. The plaintext fallback of QtKeychain stays off.
//
// Write statuses are QtKeychain's error codes: 1 entry not found, 2 could not delete, 3 access denied by the
// user, 4 access denied, 5 no Secret Service available, 6 not implemented, 7 other error. A call that the store
// does not answer within the time-out fails with status 7 (a read gives none).
class SecretServiceStore final : public SecretStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{std::chrono::seconds(20)};

    explicit SecretServiceStore(std::chrono::milliseconds timeout = kDefaultTimeout) : m_timeout(timeout) {}

    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
    QCoro::Task<int> write(QString service, QString account, QString secret) override;
    QCoro::Task<int> remove(QString service, QString account) override;

private:
    std::chrono::milliseconds m_timeout;
};

}  // namespace vesk
