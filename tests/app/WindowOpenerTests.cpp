#include "EventLoop.h"
#include "RecordingDelegateHost.h"
#include "app/front/VeskAssistantAppDelegate.h"
#include "app/front/WindowOpener.h"
#include "platform/NotificationService.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

bool becomesActive(QWidget* window)
{
    return test::waitUntil([window] { return QApplication::activeWindow() == window; }, 20s);
}

// Counts the windows a scene's factory made.
struct CountingFactory {
    QString title;
    int made = 0;
    WindowOpener::Factory factory()
    {
        return [this] {
            ++made;
            auto* window = new QLabel("content");
            window->setWindowTitle(title);
            window->resize(320, 200);
            return static_cast<QWidget*>(window);
        };
    }
};

// Never posts: the delegate's window handling needs no notification server.
class SilentNotifications final : public NotificationService {
public:
    QCoro::Task<std::optional<quint32>> post(NotificationRequest) override { co_return std::nullopt; }
    QCoro::Task<bool> serverAnswers() override { co_return false; }
};

TEST(WindowOpener, BeforeTheMainSceneExistsTheMainWindowIsFoundInTheWindowList)
{
    struct Window {
        const char* identifier;
        const char* title;
    };
    struct Case {
        const char* name;
        std::vector<Window> windows;
        int expected;  // index of the window brought forward, -1 for none
    };
    const Case cases[] = {
        {"identifier main", {{"notes", "Notes"}, {"main", "Anything"}}, 1},
        {"identifier containing main-", {{"other", "Other"}, {"scene-main-2", "Window"}}, 1},
        {"title Vesk Assistant", {{"", "Vesk Assistant"}}, 0},
        {"an exact identifier wins over the title", {{"", "Vesk Assistant"}, {"main", "Main"}}, 1},
        {"an exact identifier wins over a part", {{"main-1", "A"}, {"main", "B"}, {"main-2", "C"}}, 1},
        {"a part wins over the title", {{"", "Vesk Assistant"}, {"x-main-1", "Other"}}, 1},
        {"no match", {{"mainwindow", "Vesk Assistant Settings"}, {"", "Vesk"}}, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<QWidget>> windows;
        for (const Window& w : c.windows) {
            windows.push_back(std::make_unique<QWidget>());
            windows.back()->setObjectName(w.identifier);
            windows.back()->setWindowTitle(w.title);
        }
        const qsizetype before = QApplication::topLevelWidgets().size();
        WindowOpener opener;
        opener.showMainWindow();
        EXPECT_EQ(QApplication::topLevelWidgets().size(), before) << c.name << ": the search never creates a window";
        for (int i = 0; i < int(windows.size()); ++i) {
            EXPECT_EQ(windows[i]->isVisible(), i == c.expected) << c.name << ", window " << i;
        }
        if (c.expected >= 0) {
            EXPECT_TRUE(becomesActive(windows[c.expected].get())) << c.name;
        }
    }
}

TEST(WindowOpener, TheMainSceneOpensItsWindowAgainAfterTheUserClosedIt)
{
    CountingFactory main{"Vesk Assistant"};
    WindowOpener opener;
    opener.registerScene("main", main.factory());
    EXPECT_EQ(opener.window("main"), nullptr) << "nothing opens before it is asked for";

    opener.showMainWindow();
    QWidget* window = opener.window("main");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "main");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(becomesActive(window));

    window->close();
    EXPECT_FALSE(window->isVisible());
    opener.showMainWindow();
    EXPECT_EQ(opener.window("main"), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(main.made, 1);

    delete window;
    opener.showMainWindow();
    ASSERT_NE(opener.window("main"), nullptr);
    EXPECT_TRUE(opener.window("main")->isVisible());
    EXPECT_EQ(main.made, 2);
    EXPECT_EQ(opener.open("settings"), nullptr) << "an unknown scene opens nothing";
}

TEST(WindowOpener, TheTranscriptWindowFloatsAndIsRaisedOnlyWhenOpened)
{
    CountingFactory transcript{"Transcript"};
    WindowOpener opener;
    opener.registerScene("transcript", transcript.factory(), WindowOpener::Placement::floating);

    opener.openTranscript();
    auto* window = qobject_cast<QLabel*>(opener.window("transcript"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->windowTitle(), "Transcript");
    EXPECT_TRUE(becomesActive(window));

    // The user goes on typing in another window while the transcript grows.
    QWidget editor;
    editor.setWindowTitle("Editor");
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(becomesActive(&editor));
    for (int i = 0; i < 5; ++i) {
        window->setText(QString("segment %1").arg(i));
        window->update();
        test::settle();
    }
    EXPECT_EQ(QApplication::activeWindow(), &editor) << "an update took the keyboard";

    opener.openTranscript();  // a tap on the recording indicator is a request to see it
    EXPECT_TRUE(becomesActive(window));
    EXPECT_EQ(transcript.made, 1);
}

TEST(WindowOpener, ReopeningShowsTheMainWindowOnlyWhenNothingIsOnScreen)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->hide();
    CountingFactory main{"Vesk Assistant"};
    WindowOpener opener;
    opener.registerScene("main", main.factory());
    SilentNotifications notifications;
    test::RecordingDelegateHost host;
    VeskAssistantAppDelegate delegate(notifications, opener, host);

    QWidget visible;
    visible.show();
    delegate.reopen();
    EXPECT_EQ(main.made, 0) << "a window is on screen: the application comes forward, nothing opens";
    EXPECT_TRUE(becomesActive(&visible));

    visible.hide();
    delegate.reopen();
    ASSERT_EQ(main.made, 1);
    EXPECT_TRUE(opener.window("main")->isVisible());
    EXPECT_TRUE(becomesActive(opener.window("main")));
}

TEST(AppDelegate, OnlyTheFirstOpenedUrlIsForwardedAndTerminationRestoresTheFnKey)
{
    SilentNotifications notifications;
    WindowOpener opener;
    test::RecordingDelegateHost host;
    VeskAssistantAppDelegate delegate(notifications, opener, host);
    delegate.openURLs({});
    delegate.openURLs({QUrl("veskassistant://connect?code=1&state=2"), QUrl("veskassistant://connect?code=3")});
    delegate.applicationWillTerminate();
    EXPECT_EQ(host.log(), "connectURL:veskassistant://connect?code=1&state=2 | restoreFnKey");
}

}  // namespace
