// The screen-recording page on a real X server under openbox, turned with the mouse wheel: the page scrolls
// wherever the pointer is, also over its pickers, at the height of the main window's default size. Offscreen wheel
// events never reach a scroll area the way the X server's do, so the page runs in a child process on the server
// and xdotool turns the wheel.
#include "ChildCommands.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "LineProtocolProcess.h"
#include "ManagedDesktopTest.h"
#include "ScreenRecordingPageRig.h"
#include "TestHome.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/views/ScreenRecordingView.h"
#include "service/VeskRecorderAPI.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

const QString wheelPageRole = QStringLiteral("screen-recording-page-wheel");
constexpr QSize kPageSize = ScreenRecordingPageTest::defaultWindowPageSize;

// The child: the page over fakes at the default height, the quality picker brought into view with room left to
// scroll; answers "ready <window> <x> <y>" (the picker's centre in the window) and, for each "state" line,
// "state <scroll position> <chosen quality>".
int runWheelPage()
{
    TestHome home;
    QNetworkAccessManager network;
    VeskRecorderAPI api(&network, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        [] { return QStringLiteral("http://127.0.0.1:9"); });
    FakeScreenCaptureRecorder recorder;
    recorder.displays = {{1, QRect(0, 0, 1920, 1080), QStringLiteral("Primary")}};
    FakeMediaFileProbe probe;
    FakeOverlay overlay;
    ScreenRecordingSession session(ScreenRecordingPlatform{&recorder, &probe, nullptr, &overlay, &api, nullptr, nullptr});
    ScreenRecordingView page(session);
    page.resize(kPageSize);
    page.show();
    // The cards are made once the page has shown its first phase.
    settle();
    auto* scroll = page.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    QPointer<QComboBox> quality = page.findChild<QComboBox*>(QStringLiteral("qualityPicker"));
    if (!scroll || !quality) {
        std::fputs("the page has no scroll area or no quality picker\n", stderr);
        return 1;
    }
    scroll->ensureWidgetVisible(quality, 0, 0);
    settle();
    const QPoint centre = quality->mapTo(&page, quality->rect().center());
    answerLine(QStringLiteral("ready %1 %2 %3").arg(page.winId()).arg(centre.x()).arg(centre.y()));
    return serveCommands([&](const QString& command) {
        if (command == QLatin1String("state"))
            answerLine(QStringLiteral("state %1 %2 %3")
                           .arg(scroll->verticalScrollBar()->value())
                           .arg(scroll->verticalScrollBar()->maximum())
                           .arg(quality ? quality->currentIndex() : -1));
    });
}

[[maybe_unused]] const bool wheelPageRegistered = registerChildRole(wheelPageRole, runWheelPage);

struct PageState {
    int position = -1;
    int maximum = -1;
    int quality = -1;
};

PageState stateOf(LineProtocolProcess& page)
{
    const std::optional<QByteArray> line = page.request("state", "state");
    const QStringList fields = line ? QString::fromUtf8(*line).trimmed().split(QLatin1Char(' ')) : QStringList();
    if (fields.size() != 3)
        return {};
    return {fields[0].toInt(), fields[1].toInt(), fields[2].toInt()};
}

using ScreenRecordingPageWheelTest = ManagedDesktopTest;

TEST_F(ScreenRecordingPageWheelTest, TheWheelOverTheQualityPickerScrollsThePageAndLeavesTheQuality)
{
    LineProtocolProcess page;
    const std::optional<QByteArray> ready =
        page.start(QCoreApplication::applicationFilePath(), childOnDesktop(wheelPageRole), "ready");
    ASSERT_TRUE(ready.has_value()) << page.error().toStdString();
    const QStringList fields = QString::fromUtf8(*ready).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 3) << ready->toStdString();
    const QString window = fields[0];
    ASSERT_TRUE(waitUntil([&] { return !xdotool({QStringLiteral("getwindowgeometry"), window}).isEmpty(); }, 15s));

    const PageState before = stateOf(page);
    ASSERT_GE(before.position, 0) << "the page did not answer";
    // At this height the page is taller than its window, and the picker was brought into view without reaching
    // the end: there is room to scroll on.
    ASSERT_LT(before.position, before.maximum) << "nothing left to scroll at " << kPageSize.height() << " px";

    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window, fields[1],
             fields[2]});
    // Button 5 is the wheel turned down, one notch per click.
    xdotool({QStringLiteral("click"), QStringLiteral("5")});
    PageState after;
    EXPECT_TRUE(waitUntil([&] {
        after = stateOf(page);
        return after.position > before.position;
    }, 15s)) << "the page stayed at " << after.position << " of " << after.maximum;
    EXPECT_EQ(after.quality, before.quality) << "the wheel changed the quality";

    // Further down, to the end of the page where "Start recording" is.
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("20"), QStringLiteral("--delay"),
             QStringLiteral("30"), QStringLiteral("5")});
    EXPECT_TRUE(waitUntil([&] {
        after = stateOf(page);
        return after.position == after.maximum;
    }, 15s)) << "the page stopped at " << after.position << " of " << after.maximum;
    EXPECT_EQ(after.quality, before.quality) << "the wheel changed the quality";
    page.stop();
}

}  // namespace
}  // namespace vesk::test
