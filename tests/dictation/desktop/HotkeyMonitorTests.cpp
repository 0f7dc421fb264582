#include "dictation/desktop/DictationHotkeyKeys.h"
#include "dictation/desktop/DictationHotkeyMonitor.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/SystemWakeMonitor.h"

#include "EventLoop.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

class ScriptedKeys final : public GlobalKeyMonitor {
public:
    bool startSucceeds = true;
    bool listening = false;
    int starts = 0;
    QString unavailableReason() const override { return startSucceeds ? QString() : QStringLiteral("no keys here"); }
    bool start() override
    {
        ++starts;
        listening = startSucceeds;
        return startSucceeds;
    }
    void stop() override { listening = false; }
    bool isListening() const override { return listening; }

    void key(PhysicalKey key, bool pressed) { emit keyEvent(GlobalKeyEvent{key, pressed, false, false, {}}); }
    void press(PhysicalKey k)
    {
        key(k, true);
        key(k, false);
    }
};

class ScriptedWake final : public SystemWakeMonitor {
public:
    void wake() { emit didWake(); }
};

struct CountingDelegate final : DictationHotkeyMonitorDelegate {
    int toggles = 0;
    void hotkeyMonitorDidToggle() override { ++toggles; }
};

class HotkeyMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setShared(&clock);
        monitor.setDelegate(&delegate);
    }
    void TearDown() override { Clock::setShared(nullptr); }

    test::FakeClock clock;
    ScriptedKeys keys;
    ScriptedWake wake;
    int afterChecks = 0;
    DictationHotkeyMonitor monitor{keys, wake, [this] { ++afterChecks; }};
    CountingDelegate delegate;
};

TEST_F(HotkeyMonitor, EachHotkeyTogglesOnlyOnItsOwnPhysicalKey)
{
    const std::pair<DictationHotkey, PhysicalKey> table[] = {{DictationHotkey::rightOption, PhysicalKey::rightAlt},
                                                             {DictationHotkey::rightCommand, PhysicalKey::rightSuper},
                                                             {DictationHotkey::capsLock, PhysicalKey::capsLock}};
    for (const auto& [hotkey, key] : table) {
        monitor.start(hotkey);
        delegate.toggles = 0;
        for (const auto& [otherHotkey, other] : table) {
            if (other != key)
                keys.press(other);
        }
        keys.press(PhysicalKey::other);
        EXPECT_EQ(delegate.toggles, 0) << hotkey.rawValue().toStdString();
        keys.press(key);
        EXPECT_EQ(delegate.toggles, 1) << hotkey.rawValue().toStdString();
    }
}

TEST_F(HotkeyMonitor, HoldingDoesNotRepeatAndPressesWithinTheDebounceCountOnce)
{
    monitor.start(DictationHotkey::rightOption);
    keys.key(PhysicalKey::rightAlt, true);
    keys.key(PhysicalKey::rightAlt, true);  // auto-repeat while held
    keys.key(PhysicalKey::rightAlt, true);
    EXPECT_EQ(delegate.toggles, 1);
    keys.key(PhysicalKey::rightAlt, false);

    clock.advance(DictationHotkeyMonitor::debounceInterval - 1ms);  // 0.449 s after the last toggle
    keys.press(PhysicalKey::rightAlt);
    EXPECT_EQ(delegate.toggles, 1);
    clock.advance(1ms);  // 0.45 s after the last toggle (the ignored press set no new mark)
    keys.press(PhysicalKey::rightAlt);
    EXPECT_EQ(delegate.toggles, 2);
}

TEST_F(HotkeyMonitor, ARightAltPressWhileLeftAltIsDownToggles)
{
    monitor.start(DictationHotkey::rightOption);
    keys.key(PhysicalKey::other, true);
    keys.press(PhysicalKey::rightAlt);
    EXPECT_EQ(delegate.toggles, 1);
}

TEST_F(HotkeyMonitor, AReleaseWithoutAPressChangesNothing)
{
    monitor.start(DictationHotkey::capsLock);
    keys.key(PhysicalKey::capsLock, false);
    EXPECT_EQ(delegate.toggles, 0);
    keys.press(PhysicalKey::capsLock);
    EXPECT_EQ(delegate.toggles, 1);
}

TEST_F(HotkeyMonitor, ChoosingAnotherHotkeyWhileAKeyIsHeldClearsTheHeldState)
{
    monitor.start(DictationHotkey::capsLock);
    keys.key(PhysicalKey::capsLock, true);
    monitor.start(DictationHotkey::capsLock);
    keys.key(PhysicalKey::capsLock, true);  // no release came between, yet this is a new press
    EXPECT_EQ(delegate.toggles, 2);
}

TEST_F(HotkeyMonitor, StopEndsTheToggles)
{
    monitor.start(DictationHotkey::capsLock);
    monitor.stop();
    keys.press(PhysicalKey::capsLock);
    EXPECT_EQ(delegate.toggles, 0);
    EXPECT_FALSE(monitor.isActive());
}

TEST_F(HotkeyMonitor, KeepsRetryingUntilTheKeysCanBeHeard)
{
    keys.startSucceeds = false;
    monitor.start(DictationHotkey::rightCommand);
    EXPECT_FALSE(monitor.isActive());
    EXPECT_EQ(monitor.unavailableReason(), QStringLiteral("no keys here"));
    monitor.performHealthCheck();
    EXPECT_EQ(keys.starts, 2);

    keys.startSucceeds = true;
    monitor.performHealthCheck();
    EXPECT_TRUE(monitor.isActive());
    EXPECT_TRUE(monitor.unavailableReason().isEmpty());
    keys.press(PhysicalKey::rightSuper);
    EXPECT_EQ(delegate.toggles, 1);

    monitor.performHealthCheck();  // healthy: nothing is re-created
    EXPECT_EQ(keys.starts, 3);
    keys.listening = false;  // the desktop connection went away
    monitor.performHealthCheck();
    EXPECT_EQ(keys.starts, 4);
    EXPECT_TRUE(keys.listening);
}

TEST_F(HotkeyMonitor, AWakeRecreatesTheListeningAndReappliesTheFnPreference)
{
    monitor.start(DictationHotkey::rightOption);
    const int starts = keys.starts;
    wake.wake();
    EXPECT_EQ(keys.starts, starts + 1);
    EXPECT_EQ(afterChecks, 1);
    keys.press(PhysicalKey::rightAlt);
    EXPECT_EQ(delegate.toggles, 1);  // one toggle: the wake did not leave two connections behind
}

TEST_F(HotkeyMonitor, FnSaysItIsUnavailableInsteadOfBeingASilentDeadKey)
{
    monitor.start(DictationHotkey::fn);
    EXPECT_FALSE(monitor.isActive());
    EXPECT_TRUE(monitor.unavailableReason().contains(QStringLiteral("fn / Globe")));
    keys.press(PhysicalKey::rightAlt);
    EXPECT_EQ(delegate.toggles, 0);
    monitor.start(DictationHotkey::rightOption);
    EXPECT_TRUE(monitor.unavailableReason().isEmpty());
}

}  // namespace

namespace {

TEST(HotkeyKeys, EachHotkeyHasItsPhysicalKeyNameAndAvailability)
{
    struct Row {
        DictationHotkey hotkey;
        std::optional<PhysicalKey> key;
        const char* name;
        bool available;
    };
    const Row rows[] = {{DictationHotkey::rightOption, PhysicalKey::rightAlt, "Right Alt", true},
                        {DictationHotkey::fn, std::nullopt, "fn / Globe 🌐", false},
                        {DictationHotkey::rightCommand, PhysicalKey::rightSuper, "Right Super", true},
                        {DictationHotkey::capsLock, PhysicalKey::capsLock, "Caps Lock", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hotkey.rawValue().toStdString());
        EXPECT_EQ(DictationHotkeyKeys::physicalKey(row.hotkey), row.key);
        EXPECT_EQ(DictationHotkeyKeys::displayName(row.hotkey).toStdString(), std::string(row.name));
        EXPECT_EQ(DictationHotkeyKeys::unavailableReason(row.hotkey).isEmpty(), row.available);
    }
}

}  // namespace
