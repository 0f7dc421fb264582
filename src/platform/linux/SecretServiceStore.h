#pragma once

#include "platform/SecretStore.h"

namespace vesk {

// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet and others) through QtKeychain. Each pair is
// one item of the default collection. The plaintext fallback of QtKeychain stays off.
//
// Write statuses are QtKeychain's error codes: 1 entry not found, 2 could not delete, 3 access denied by the
// user, 4 access denied, 5 no Secret Service available, 6 not implemented, 7 other error. A call that the store
// does not answer within `kTimeoutMs` fails with status 7.
class SecretServiceStore final : public SecretStore {
public:
    static constexpr int kTimeoutMs = 20000;

    std::optional<QByteArray> read(const QString& service, const QString& account) override;
    int write(const QString& service, const QString& account, const QString& secret) override;
    void remove(const QString& service, const QString& account) override;
};

}  // namespace vesk
