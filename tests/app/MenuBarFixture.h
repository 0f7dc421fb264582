#pragma once

#include "FakeClock.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "app/tray/MenuBarServices.h"
#include "meeting/TranscriptionSession.h"

#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// A real meeting session (no recogniser, no capture) whose first token read has answered, on the fake clock, with
// services that record what the tray item asks of them.
class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Services whose state the test sets through the members below.
    MenuBarServices services();
    void setStatus(const SessionStatus& status);

    TestHome home;
    std::unique_ptr<FakeClock> clock = std::make_unique<FakeClock>();
    std::unique_ptr<TranscriptionSession> session;
    MenuBarChangeSource notesChanges;
    MenuBarChangeSource trackingChanges;
    int pendingNotes = 0;
    bool trackingActive = false;
    QStringList calls;
    QList<std::optional<QString>> openedSections;
};

}  // namespace vesk::test
