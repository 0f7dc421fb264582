#pragma once

#include "PrivateSessionBus.h"

namespace vesk::test {

// The private session bus of this test program, started once before the first test; tests connect to it under
// names of their own. Null address when it could not start (the set-up has then failed the program).
PrivateSessionBus& appShellBus();

}  // namespace vesk::test
