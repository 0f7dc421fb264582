#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QPair>

namespace vesk::test {

// A secret store held in memory, installed as the process's store for its lifetime. `failWritesWith` makes every
// write fail with that status, as a store that is locked or not running does.
class InMemorySecretStore final : public SecretStore {
public:
    InMemorySecretStore() { SecretStore::setShared(this); }
    ~InMemorySecretStore() override { SecretStore::setShared(nullptr); }

    std::optional<QByteArray> read(const QString& service, const QString& account) override
    {
        const auto it = items.constFind({service, account});
        return it == items.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    int write(const QString& service, const QString& account, const QString& secret) override
    {
        ++writeCount;
        if (failWritesWith != 0)
            return failWritesWith;
        items.insert({service, account}, secret.toUtf8());
        return 0;
    }
    void remove(const QString& service, const QString& account) override { items.remove({service, account}); }

    QHash<QPair<QString, QString>, QByteArray> items;
    int failWritesWith = 0;
    int writeCount = 0;
};

}  // namespace vesk::test
