#include "AppShellBus.h"

#include <gtest/gtest.h>

namespace vesk::test {

namespace {

class AppShellBusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!bus.start())
            GTEST_FAIL() << "The private session bus could not start: " << bus.failure().toStdString();
    }
    void TearDown() override { bus.stop(); }
    PrivateSessionBus bus;
};

AppShellBusEnvironment* const environment =
    static_cast<AppShellBusEnvironment*>(::testing::AddGlobalTestEnvironment(new AppShellBusEnvironment));

}  // namespace

PrivateSessionBus& appShellBus()
{
    return environment->bus;
}

}  // namespace vesk::test
