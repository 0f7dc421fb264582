#pragma once

#include "FakeClock.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "app/mainwindow/MainWindowState.h"
#include "app/mainwindow/NoteQueue.h"
#include "app/tray/MenuBarServices.h"
#include "meeting/session/TranscriptionSession.h"

#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// The tray's launch, meeting actions and commands as the tests see them: each call written to `calls` by name
// ("attachToDictation", "startMeeting", "stopMeeting", "beginSignIn", "quit"), each section the main window is
// asked for to `openedSections`.
class RecordingTrayPorts final : public MenuBarLaunch, public MeetingActions, public MenuBarCommands {
public:
    RecordingTrayPorts(QStringList& calls, QList<std::optional<QString>>& openedSections)
        : m_calls(calls), m_openedSections(openedSections)
    {
    }
    void attachToDictation() override { m_calls << QStringLiteral("attachToDictation"); }
    QCoro::Task<> startMeeting() override
    {
        m_calls << QStringLiteral("startMeeting");
        co_return;
    }
    void stopMeeting() override { m_calls << QStringLiteral("stopMeeting"); }
    void beginSignIn() override { m_calls << QStringLiteral("beginSignIn"); }
    void openMainWindow(const std::optional<QString>& section) override { m_openedSections << section; }
    void quit() override { m_calls << QStringLiteral("quit"); }

private:
    QStringList& m_calls;
    QList<std::optional<QString>>& m_openedSections;
};

// A note queue whose count the test sets and whose panel opening is written to `calls` as "presentNote".
class TrayNoteQueue final : public EmptyNoteQueue {
public:
    explicit TrayNoteQueue(QStringList& calls) : m_calls(calls) {}
    void present() override { m_calls << QStringLiteral("presentNote"); }

private:
    QStringList& m_calls;
};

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
    QStringList calls;
    QList<std::optional<QString>> openedSections;
    RecordingTrayPorts ports{calls, openedSections};
    // The queue's count and the tracking flag the tray reads; set them with their own setters (which announce the
    // change), or under a signal blocker for a change the tray is not told of.
    TrayNoteQueue notes{calls};
    ActivityTrackingState tracking;
};

}  // namespace vesk::test
