// Delivery's decisions with an in-memory desktop: which road it takes, and that it never writes late, into a
// password field, or into a window other than the captured one, and always puts the clipboard back.
#include "dictation/desktop/DesktopDictation.h"
#include "dictation/desktop/DictationFieldTarget.h"
#include "platform/AccessibilityService.h"
#include "platform/DesktopWindows.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/SoundPlayer.h"

#include "EventLoop.h"
#include "FakeTextField.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

constexpr qint64 kTargetPid = 4242;  // the fake field's process

// A desktop whose paste keystroke types the clipboard's text into the focused fake field.
class InMemoryWindows final : public DesktopWindows {
public:
    explicit InMemoryWindows(test::InMemoryAccessibility& accessibility) : m_accessibility(accessibility) {}
    std::optional<qint64> front = kTargetPid;
    int pastes = 0;
    QString unavailableReason() override { return {}; }
    std::optional<qint64> activeWindowProcess() override { return front; }
    QString activeWindowClass() override { return QStringLiteral("editor"); }
    bool activateProcessWindow(qint64) override { return true; }
    bool sendPasteKeystroke(bool) override
    {
        ++pastes;
        // The clipboard lives on the GUI thread; this test runs the "other thread" calls there too.
        auto& field = *m_accessibility.focused;
        const QString pasted = QGuiApplication::clipboard()->text();
        field.text = field.text.left(field.selection.location) + pasted
            + field.text.mid(field.selection.location + field.selection.length);
        return true;
    }
    void markForAllDesktops(QWindow*) override {}
    void requestAllDesktops(QWindow*) override {}
    bool isCompositing() override { return true; }

private:
    test::InMemoryAccessibility& m_accessibility;
};

class SilentPlayer final : public SoundPlayer {
public:
    void play(int, const QString&, double) override {}
};

// The key monitor of a desktop that may or may not offer one.
class SwitchableKeys final : public GlobalKeyMonitor {
public:
    QString reason;
    QString unavailableReason() const override { return reason; }
    bool start() override { return reason.isEmpty(); }
    void stop() override {}
    bool isListening() const override { return false; }
};

class Delivery : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::clipboard()->setText(QStringLiteral("the user's clipboard")); }

    bool deliver(const QString& text, CancellationToken cancellation = {})
    {
        const auto target = std::make_shared<DictationFieldTarget>(accessibility.focused, 0, 0, std::nullopt);
        return test::runTask(
            desktop.deliverText(text, DictationHostContext{kTargetPid, kTargetPid}, target, cancellation));
    }

    test::InMemoryAccessibility accessibility;
    InMemoryWindows windows{accessibility};
    SilentPlayer player;
    DictationSoundCues cues{player};
    SwitchableKeys keys;
    DesktopDictation desktop{accessibility, windows, keys, cues};
};

TEST_F(Delivery, InputMonitoringIsAllowedWhenTheGivenKeyMonitorCanWork)
{
    keys.reason = QStringLiteral("The X server offers no XInput 2.");
    EXPECT_FALSE(test::runTask(desktop.isInputMonitoringAllowed()));
    keys.reason.clear();
    EXPECT_TRUE(test::runTask(desktop.isInputMonitoringAllowed()));
}

TEST_F(Delivery, AWritableFieldGetsTheTrimmedTextWithoutAPaste)
{
    EXPECT_TRUE(deliver(QStringLiteral("  hello there \n")));
    EXPECT_EQ(accessibility.focused->text, QStringLiteral("hello there"));
    EXPECT_EQ(windows.pastes, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's clipboard"));
}

TEST_F(Delivery, AFieldThatRefusesWritesIsReachedByThePasteAndTheClipboardComesBack)
{
    accessibility.focused->acceptsSelectionReplace = false;
    accessibility.focused->editable = false;
    accessibility.focused->roleName = QStringLiteral("text");
    EXPECT_TRUE(deliver(QStringLiteral("hello there")));
    EXPECT_EQ(windows.pastes, 1);
    EXPECT_EQ(accessibility.focused->text, QStringLiteral("hello there"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's clipboard"));
}

TEST_F(Delivery, NothingIsPastedWhenAnotherWindowIsInFront)
{
    accessibility.focused->acceptsSelectionReplace = false;
    accessibility.focused->editable = false;
    windows.front = kTargetPid + 1;
    EXPECT_FALSE(deliver(QStringLiteral("hello there")));
    EXPECT_EQ(windows.pastes, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's clipboard"));
}

TEST_F(Delivery, APasswordFieldGetsNeitherAWriteNorAPaste)
{
    accessibility.focused->password = true;
    EXPECT_FALSE(deliver(QStringLiteral("hello there")));
    EXPECT_EQ(accessibility.focused->writes, 0);
    EXPECT_EQ(windows.pastes, 0);
    EXPECT_TRUE(accessibility.focused->text.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's clipboard"));
}

TEST_F(Delivery, ACancelledDeliveryWritesNothing)
{
    CancellationToken cancellation;
    cancellation.cancel();
    EXPECT_FALSE(deliver(QStringLiteral("hello there"), cancellation));
    EXPECT_EQ(accessibility.focused->writes, 0);
    EXPECT_EQ(windows.pastes, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's clipboard"));
}

TEST_F(Delivery, BlankTextAndNoTargetApplicationAreRefused)
{
    EXPECT_FALSE(deliver(QStringLiteral(" \n\t ")));
    windows.front = QCoreApplication::applicationPid();  // only this process is in front: never a target
    EXPECT_FALSE(test::runTask(desktop.deliverText(QStringLiteral("hello"), std::nullopt, nullptr, {})));
    EXPECT_EQ(accessibility.focused->writes, 0);
    EXPECT_EQ(windows.pastes, 0);
}

}  // namespace
