#include "platform/SecretStore.h"

#include "platform/linux/SecretServiceStore.h"

namespace vesk {

namespace {

SecretStore* installedStore = nullptr;

}  // namespace

SecretStore& SecretStore::shared()
{
    if (installedStore)
        return *installedStore;
    static SecretServiceStore secretService;
    return secretService;
}

void SecretStore::setShared(SecretStore* store)
{
    installedStore = store;
}

}  // namespace vesk
