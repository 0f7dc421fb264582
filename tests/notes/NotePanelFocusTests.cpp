// The note panel on a real X server under openbox: unlike the other floating panels it takes the keyboard focus
// when it opens, so what the user types lands in the note at once. The panel runs in a child process on the X
// server (this program runs offscreen); xdotool types into whatever window has the focus.
#include "ChildCommands.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "LineProtocolProcess.h"
#include "ManagedDesktopTest.h"
#include "NoteSessionFixture.h"
#include "WindowCorners.h"
#include "XvfbServer.h"
#include "notes/views/FloatingNotePanelController.h"
#include "platform/DesktopWindows.h"
#include "LinuxBackends.h"

#include <QCoreApplication>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QString panelRole = QStringLiteral("note-panel-on-x");

// The child: a signed-in note session whose panel opens at once; answers "ready <window>" and, for each
// "content" line, "content <the note's text>".
int runPanel()
{
    test::TestHome home;
    QNetworkAccessManager network;
    VeskRecorderAPI api(&network, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        [] { return QString(); });
    test::FakeNoteMeeting meeting;
    test::FakeAudioSystem audio;
    NoteCaptureSession note(api, audio);
    note.setMeetingSession(&meeting);
    FloatingNotePanelController panel(note, meeting, test::linuxWindows());
    note.setPanel(panel);
    note.present();
    test::answerLine(QStringLiteral("ready %1").arg(panel.window()->winId()));
    return test::serveCommands([&](const QString& command) {
        if (command == QLatin1String("content"))
            test::answerLine(QStringLiteral("content ") + note.content());
        if (command == QLatin1String("corners")) {
            test::answerLine(QStringLiteral("corners composited=%1 %2")
                                 .arg(int(test::linuxWindows().isCompositing()))
                                 .arg(test::windowCornerColours(panel.window()).join(QLatin1Char(' '))));
        }
    });
}

[[maybe_unused]] const bool panelRegistered = test::registerChildRole(panelRole, runPanel);

using NotePanelFocusTest = test::ManagedDesktopTest;

TEST_F(NotePanelFocusTest, TheOpenedPanelHasTheFocusAndTypingLandsInTheNote)
{
    test::LineProtocolProcess panel;
    const std::optional<QByteArray> ready =
        panel.start(QCoreApplication::applicationFilePath(), childOnDesktop(panelRole), "ready");
    ASSERT_TRUE(ready.has_value()) << panel.error().toStdString();
    const QString window = QString::fromUtf8(*ready).trimmed();
    ASSERT_FALSE(window.isEmpty());

    EXPECT_TRUE(test::waitUntil([&] { return xdotool({QStringLiteral("getactivewindow")}) == window; }, 15s))
        << "active: " << xdotool({QStringLiteral("getactivewindow")}).toStdString() << ", panel: " << window.toStdString();
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("buy milk")});
    QString content;
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<QByteArray> line = panel.request("content", "content");
        content = line ? QString::fromUtf8(*line).trimmed() : QString();
        return content == QLatin1String("buy milk");
    }, 15s)) << content.toStdString();

    // openbox composites nothing: the panel's corners show its own border, alike at all four, not the black of
    // transparent pixels.
    QString corners;
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<QByteArray> line = panel.request("corners", "corners");
        corners = line ? QString::fromUtf8(*line).trimmed() : QString();
        // The answer after its first word: "composited=<0|1>" and the five colours.
        const QStringList colours = corners.section(QLatin1Char(' '), 1).split(QLatin1Char(' '));
        return colours.size() == 5 && !colours.contains(QStringLiteral("#000000"))
               && colours.count(colours.first()) >= 4;
    }, 15s)) << corners.toStdString();
    EXPECT_TRUE(corners.startsWith(QStringLiteral("composited=0"))) << corners.toStdString();
    panel.stop();
}

}  // namespace
