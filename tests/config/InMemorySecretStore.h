#pragma once

#include "config/Keychain.h"
#include "platform/SecretStore.h"

#include <QHash>
#include <QPair>

namespace vesk::test {

// A secret store held in memory, chosen as the keychain's store for its lifetime (the store chosen before comes
// back after it). `failWritesWith` makes every write fail with that status, as a store that is locked or not
// running does; `failRemovesWith` every removal.
class InMemorySecretStore final : public SecretStore {
public:
    InMemorySecretStore() : m_previous(Keychain::useStore(this)) {}
    ~InMemorySecretStore() override { Keychain::useStore(m_previous); }

    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override
    {
        const auto it = items.constFind({service, account});
        co_return it == items.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    QCoro::Task<int> write(QString service, QString account, QString secret) override
    {
        ++writeCount;
        if (failWritesWith != 0)
            co_return failWritesWith;
        items.insert({service, account}, secret.toUtf8());
        co_return 0;
    }
    QCoro::Task<int> remove(QString service, QString account) override
    {
        if (failRemovesWith != 0)
            co_return failRemovesWith;
        items.remove({service, account});
        co_return 0;
    }

    QHash<QPair<QString, QString>, QByteArray> items;
    int failWritesWith = 0;
    int failRemovesWith = 0;  // the same for removals
    int writeCount = 0;

private:
    SecretStore* m_previous;
};

}  // namespace vesk::test
