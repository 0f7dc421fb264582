#pragma once

#include "config/Keychain.h"
#include "platform/linux/SecretServiceStore.h"

namespace vesk::test {

// The keychain on the desktop's Secret Service, as the program chooses it, for a test program that runs the real
// keyring (`SecretServiceSession`): called from a static initialiser beside the session's, and the store kept for
// the program. A test that chooses another store for a while puts this one back.
inline SecretServiceStore* useSecretServiceKeychain()
{
    static SecretServiceStore store;
    Keychain::useStore(&store);
    return &store;
}

}  // namespace vesk::test
