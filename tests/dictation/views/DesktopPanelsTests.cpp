// The panels on a real X server with a window manager: shown and clicked while another application holds the
// keyboard focus, they must leave the active window and its focused field as they were.
#include "EventLoop.h"
#include "ManagedDesktopTest.h"
#include "ProcessLines.h"
#include "XvfbServer.h"

#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace vesk {
namespace {

// One probe process (see PanelProbe.cpp) and its line-per-command conversation.
class Probe {
public:
    Probe(const test::XvfbServer& server, const QString& role)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), server.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VESK_DICTATIONVIEWS_PROBE), {role});
    }
    ~Probe()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    // The next answer line starting with `prefix`; empty when none came within the (generous) bound.
    QString awaitLine(const QString& prefix) { return test::awaitProcessLine(m_process, prefix, std::chrono::seconds(30)); }

    QString ask(const QString& command)
    {
        m_process.write(command.toUtf8() + '\n');
        return awaitLine(command.section(QLatin1Char(' '), 0, 0));
    }

private:
    QProcess m_process;
};

class DesktopPanels : public test::ManagedDesktopTest {
protected:
    static QString activeWindow() { return xdotool({QStringLiteral("getactivewindow")}); }
    static QString properties(const QString& window)
    {
        return QString::fromUtf8(server->run(QStringLiteral("xprop"), {QStringLiteral("-id"), window,
                                                                       QStringLiteral("_NET_WM_STATE"),
                                                                       QStringLiteral("_NET_WM_DESKTOP")}));
    }
    // The window manager settles a new window's desktop soon after mapping it, not at once.
    static bool onAllDesktops(const QString& window)
    {
        return test::waitUntil([&] { return properties(window).contains(allDesktops); });
    }
    static bool isViewable(const QString& window)
    {
        return test::waitUntil([&] {
            return server->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).contains("IsViewable");
        });
    }
    // The window's centre in root coordinates, from xdotool.
    static QPoint centreOf(const QString& window)
    {
        const QString text = xdotool({QStringLiteral("getwindowgeometry"), window});
        const auto position = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(text);
        const auto size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(text);
        if (!position.hasMatch() || !size.hasMatch())
            return {-1, -1};
        return {position.captured(1).toInt() + size.captured(1).toInt() / 2,
                position.captured(2).toInt() + size.captured(2).toInt() / 2};
    }
    static void click(const QPoint& at)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
    }

    static inline const QString allDesktops = QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295");
};

TEST_F(DesktopPanels, ShowingAndClickingThePanelsLeavesTheFocusWhereItWas)
{
    Probe holder(*server, QStringLiteral("holder"));
    const QString ready = holder.awaitLine(QStringLiteral("ready"));
    ASSERT_FALSE(ready.isEmpty()) << "the focus holder did not start";
    const QString holderWindow = ready.section(QLatin1Char(' '), 1);
    ASSERT_TRUE(isViewable(holderWindow));
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), holderWindow});
    ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == holderWindow; })) << "openbox did not activate it";
    const QString focused = QStringLiteral("state active=1 focus=1 text=");
    ASSERT_TRUE(test::waitUntil([&] { return holder.ask(QStringLiteral("state")) == focused; }));

    Probe panels(*server, QStringLiteral("panels"));
    ASSERT_FALSE(panels.awaitLine(QStringLiteral("ready")).isEmpty()) << "the panels probe did not start";
    const QString pill = panels.ask(QStringLiteral("listening")).section(QLatin1Char(' '), 1);
    const QString card = panels.ask(QStringLiteral("result Meet me at six")).section(QLatin1Char(' '), 1);
    ASSERT_FALSE(pill.isEmpty());
    ASSERT_FALSE(card.isEmpty());
    ASSERT_TRUE(isViewable(pill));
    ASSERT_TRUE(isViewable(card));

    // Above other windows and on every desktop (openbox keeps "sticky" as the all-desktops number).
    for (const QString& window : {pill, card}) {
        EXPECT_TRUE(onAllDesktops(window)) << properties(window).toStdString();
        EXPECT_TRUE(properties(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
    }
    EXPECT_EQ(activeWindow(), holderWindow) << "showing the panels activated one";
    EXPECT_EQ(holder.ask(QStringLiteral("state")), focused);

    // Clicking the listening pill finishes the dictation and leaves the focus alone.
    const QPoint pillCentre = centreOf(pill);
    ASSERT_NE(pillCentre, QPoint(-1, -1));
    click(pillCentre);
    EXPECT_TRUE(test::waitUntil([&] { return panels.ask(QStringLiteral("finished")) == QLatin1String("finished 1"); }))
        << "the click did not reach the pill";
    EXPECT_EQ(activeWindow(), holderWindow) << "clicking the pill activated it";
    EXPECT_EQ(holder.ask(QStringLiteral("state")), focused);

    // A click on the card's background neither.
    click(centreOf(card) + QPoint(40, 30));
    EXPECT_EQ(activeWindow(), holderWindow) << "clicking the card activated it";

    // Typing still goes to the field the user was in.
    xdotool({QStringLiteral("type"), QStringLiteral("abc")});
    EXPECT_TRUE(test::waitUntil([&] { return holder.ask(QStringLiteral("state")) == focused + QLatin1String("abc"); }))
        << holder.ask(QStringLiteral("state")).toStdString();

    // Withdrawn and shown again, the pill is still on every desktop.
    panels.ask(QStringLiteral("hide"));
    ASSERT_TRUE(test::waitUntil([&] {
        return !server->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), pill}).contains("IsViewable");
    }));
    EXPECT_EQ(panels.ask(QStringLiteral("transcribing")).section(QLatin1Char(' '), 1), pill);
    ASSERT_TRUE(isViewable(pill));
    EXPECT_TRUE(onAllDesktops(pill)) << properties(pill).toStdString();
    EXPECT_EQ(activeWindow(), holderWindow);

    // On another desktop the user's window is gone and the panels are still there.
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")});
    ASSERT_TRUE(test::waitUntil([&] { return xdotool({QStringLiteral("get_desktop")}) == QLatin1String("1"); }))
        << "openbox has a second desktop";
    EXPECT_TRUE(test::waitUntil([&] {
        return !server->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), holderWindow}).contains("IsViewable");
    }));
    EXPECT_TRUE(isViewable(pill));
    EXPECT_TRUE(isViewable(card));
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")});
}

TEST_F(DesktopPanels, WithoutACompositorThePanelsHaveNoBlackCorners)
{
    Probe panels(*server, QStringLiteral("panels"));
    ASSERT_FALSE(panels.awaitLine(QStringLiteral("ready")).isEmpty()) << "the panels probe did not start";
    const QString pill = panels.ask(QStringLiteral("listening")).section(QLatin1Char(' '), 1);
    const QString card = panels.ask(QStringLiteral("result Meet me at six")).section(QLatin1Char(' '), 1);
    ASSERT_TRUE(isViewable(pill));
    ASSERT_TRUE(isViewable(card));
    // openbox composites nothing: a transparent pixel would show black. Once the panels are drawn, each corner
    // shows the panel's own background, as the middle of its edge does, and nothing is black.
    const auto squareAndDrawn = [](const QString& answer) {
        const QStringList colours = answer.section(QLatin1Char(' '), 2).split(QLatin1Char(' '));
        if (colours.size() != 10 || colours.contains(QStringLiteral("#000000")))
            return false;
        for (int panel = 0; panel < 2; ++panel)
            for (int corner = 0; corner < 4; ++corner)
                if (colours[panel * 5 + corner] != colours[panel * 5 + 4])
                    return false;
        return true;
    };
    QString answer;
    const bool drawn = test::waitUntil([&] {
        answer = panels.ask(QStringLiteral("corners"));
        return squareAndDrawn(answer);
    });
    EXPECT_TRUE(answer.startsWith(QStringLiteral("corners composited=0"))) << answer.toStdString();
    EXPECT_TRUE(drawn) << "corners unlike the panel: " << answer.toStdString();
}

}  // namespace
}  // namespace vesk
