#include "dictation/desktop/ClipboardSnapshot.h"
#include "dictation/desktop/DictationTypingNudgeController.h"
#include "dictation/desktop/DictationTypingNudgeMonitor.h"
#include "platform/AccessibilityService.h"
#include "platform/DesktopWindows.h"
#include "platform/GlobalKeyMonitor.h"

#include "EventLoop.h"
#include "FakeTextField.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

class ScriptedKeys final : public GlobalKeyMonitor {
public:
    QString unavailableReason() const override { return {}; }
    bool start() override { return listening = true; }
    void stop() override { listening = false; }
    bool isListening() const override { return listening; }
    bool listening = false;

    void type(const QString& text, bool withCommandModifier = false)
    {
        for (const QChar c : text) {
            const bool isDelete = c == u'\b';
            emit keyEvent(GlobalKeyEvent{isDelete ? PhysicalKey::backspace : PhysicalKey::other, true, false,
                                         withCommandModifier, isDelete ? QString() : QString(c)});
        }
        test::settle();
    }
};

class NoWindows final : public DesktopWindows {
public:
    QString unavailableReason() override { return QStringLiteral("none in this test"); }
    std::optional<qint64> activeWindowProcess() override { return std::nullopt; }
    QString activeWindowClass() override { return {}; }
    bool activateProcessWindow(qint64) override { return false; }
    bool sendPasteKeystroke(bool) override { return false; }
    void markForAllDesktops(QWindow*) override {}
    void requestAllDesktops(QWindow*) override {}
    bool isCompositing() override { return true; }
};

class NudgeMonitor : public ::testing::Test {
protected:
    void SetUp() override { monitor.start(); }
    void TearDown() override { controller.hidePanel(); }

    QPushButton* button(const QString& text)
    {
        for (auto* b : controller.panel()->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    ScriptedKeys keys;
    test::InMemoryAccessibility accessibility;
    NoWindows windows;
    DictationTypingNudgeController controller;
    bool busy = false;
    int toggles = 0;
    DictationTypingNudgeMonitor monitor{keys, accessibility, windows, controller,
                                        {[this] { return busy; }, [this] { ++toggles; },
                                         [] { return QStringLiteral("Right Alt (⌥)"); }}};
};

TEST_F(NudgeMonitor, TheThirdWordShowsThePanelWithTheHotkeyName)
{
    keys.type(QStringLiteral("one two three"));
    EXPECT_FALSE(monitor.nudgeVisible());
    keys.type(QStringLiteral(" "));
    EXPECT_TRUE(monitor.nudgeVisible());
    ASSERT_TRUE(controller.isShowing());
    EXPECT_EQ(controller.labelText(QStringLiteral("Right Alt (⌥)")),
              QStringLiteral("Try dictating instead of typing — tap Right Alt (⌥) to start and finish."));
    EXPECT_TRUE(controller.panel()->findChild<QLabel*>()->text().contains(QStringLiteral("Right Alt (⌥)")));
}

TEST_F(NudgeMonitor, KeysWithCommandModifiersAndKeysDuringADictationAreNotCounted)
{
    keys.type(QStringLiteral("one two three "), true);
    busy = true;
    keys.type(QStringLiteral("one two three "));
    EXPECT_FALSE(monitor.nudgeVisible());
    busy = false;
    keys.type(QStringLiteral("one two three "));
    EXPECT_TRUE(monitor.nudgeVisible());
}

TEST_F(NudgeMonitor, ANewFieldStartsTheCountAgain)
{
    keys.type(QStringLiteral("one two "));
    accessibility.focused = std::make_shared<test::FakeTextField>();
    accessibility.focused->roleName = QStringLiteral("text");  // another field: another fingerprint
    keys.type(QStringLiteral("three "));
    EXPECT_FALSE(monitor.nudgeVisible());
    accessibility.focused->password = true;  // a password field is never the counted field
    keys.type(QStringLiteral("a b c d "));
    EXPECT_FALSE(monitor.nudgeVisible());
}

TEST_F(NudgeMonitor, EitherAnswerSilencesTheNudgeAndStartDictatingToggles)
{
    for (const QString& answer : {QStringLiteral("Start dictating"), QStringLiteral("Not now")}) {
        SCOPED_TRACE(answer.toStdString());
        DictationTypingNudgeMonitor fresh(keys, accessibility, windows, controller,
                                          {[] { return false; }, [this] { ++toggles; }, [] { return QString(); }});
        monitor.stop();
        fresh.start();
        toggles = 0;
        keys.type(QStringLiteral("one two three "));
        ASSERT_TRUE(controller.isShowing());
        button(answer)->click();
        EXPECT_FALSE(controller.isShowing());
        EXPECT_TRUE(fresh.suppressedForSession());
        EXPECT_FALSE(fresh.nudgeVisible());
        EXPECT_EQ(toggles, answer == QStringLiteral("Start dictating") ? 1 : 0);
        keys.type(QStringLiteral("four five six seven "));
        EXPECT_FALSE(controller.isShowing());
    }
}

TEST(ClipboardSnapshot, EveryFormatComesBackAndAnEmptyClipboardStaysEmpty)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* data = new QMimeData;
    data->setText(QStringLiteral("before"));
    data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG fake image bytes", 21));
    clipboard->setMimeData(data);
    const ClipboardSnapshot snapshot = ClipboardSnapshot::take();
    clipboard->setText(QStringLiteral("dictated"));
    snapshot.restore();
    ASSERT_TRUE(clipboard->mimeData());
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("image/png")), QByteArray("\x89PNG fake image bytes", 21));

    clipboard->clear();
    const ClipboardSnapshot empty = ClipboardSnapshot::take();
    EXPECT_TRUE(empty.isEmpty());
    clipboard->setText(QStringLiteral("dictated"));
    empty.restore();
    EXPECT_TRUE(clipboard->text().isEmpty());
}

}  // namespace
