#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vesk {

// The desktop's store of small secrets, addressed by a service name and an account name; each pair holds at
// most one secret. Calls are synchronous and made on the main thread; they may wait briefly for the store.
// There is no fallback: when the store cannot be reached, nothing is written anywhere else.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret's bytes as stored. None when there is no such item or it cannot be read (no store running,
    // locked, access denied): callers treat every failure to read as absence.
    virtual std::optional<QByteArray> read(const QString& service, const QString& account) = 0;
    // Stores the text as the pair's secret, replacing any former one. 0 on success; otherwise a non-zero status
    // that names the failure (the implementation documents its values).
    virtual int write(const QString& service, const QString& account, const QString& secret) = 0;
    // Removes the pair's secret; a missing item and every failure are ignored.
    virtual void remove(const QString& service, const QString& account) = 0;

    // The process-wide store: the desktop's Secret Service unless a test installed another.
    static SecretStore& shared();
    // Installs a store for the process (nullptr restores the Secret Service); the caller keeps ownership.
    static void setShared(SecretStore* store);
};

}  // namespace vesk
