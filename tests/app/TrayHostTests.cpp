// The tray item on a real X server with a running tray host (trayer, which embeds icons without a window
// manager): the icon appears, a click on it opens the popover beside it and a second click closes it, and an icon
// shown before the host started is taken in once the host comes up.
#include "ProcessLines.h"
#include "XvfbServer.h"

#include <QProcess>
#include <QRect>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

QRect parseRect(const QString& line)
{
    const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() < 5)
        return {};
    return {f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()};
}

class Process {
public:
    Process(const test::XvfbServer& server, const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), server.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~Process()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    bool started() { return m_process.waitForStarted(10000); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // The next output line starting with `prefix`; empty when none came within the (generous) bound.
    QString awaitLine(const QString& prefix, std::chrono::milliseconds bound = 60s)
    {
        return test::awaitProcessLine(m_process, prefix, bound);
    }

private:
    QProcess m_process;
};

const QStringList trayerArguments = {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                                     "--SetDockType", "false", "--expand", "false"};

class TrayHost : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.error().toStdString(); }

    void click(const QPoint& at)
    {
        server.run(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                               "click", "1"});
    }

    // Clicks the icon until the popover opens and returns its geometry. On a busy machine the host may still be
    // moving the icon when its first place is reported: a click that opens nothing within a while is repeated at the
    // icon's latest place, which `icon` then holds.
    QRect openPopover(Process& probe, QRect& icon)
    {
        for (int attempt = 0; attempt < 6; ++attempt) {
            click(icon.center());
            for (;;) {
                const QString line = probe.awaitLine(QString(), 10s);
                if (line.startsWith(QStringLiteral("popover ")))
                    return parseRect(line);
                if (line.isEmpty())
                    break;
                if (line.startsWith(QStringLiteral("icon "))) {
                    icon = parseRect(line);
                    break;
                }
            }
        }
        return {};
    }

    test::XvfbServer server;
};

void expectPopoverBeside(const QRect& popover, const QRect& icon)
{
    ASSERT_TRUE(popover.isValid());
    EXPECT_GE(popover.width(), 320);
    EXPECT_GE(popover.height(), 200);
    // The host sits at the top edge: the popover hangs below the icon, overlapping its column.
    EXPECT_GE(popover.top(), icon.bottom());
    EXPECT_LE(popover.top(), icon.bottom() + 20);
    EXPECT_LE(popover.left(), icon.center().x());
    EXPECT_GE(popover.right(), std::min(icon.center().x(), 1280 - 1));
}

TEST_F(TrayHost, IconAppearsAndAClickOpensThePopoverBesideIt)
{
    Process trayer(server, QStringLiteral("trayer"), trayerArguments);
    ASSERT_TRUE(trayer.started()) << "trayer could not start";
    Process probe(server, QStringLiteral(VESK_MENUBAR_PROBE), {});
    ASSERT_TRUE(probe.started());
    QRect icon = parseRect(probe.awaitLine(QStringLiteral("icon ")));
    ASSERT_TRUE(icon.isValid() && !icon.isEmpty()) << "the tray host did not embed the icon";
    EXPECT_LE(icon.top(), 24) << "the icon sits in the host at the top edge";

    const QRect popover = openPopover(probe, icon);
    expectPopoverBeside(popover, icon);

    click(icon.center());
    EXPECT_EQ(probe.awaitLine(QStringLiteral("popover")), QStringLiteral("popover-closed"));
    EXPECT_TRUE(trayer.running());
}

TEST_F(TrayHost, IconShownBeforeTheHostStartsIsTakenInLater)
{
    Process probe(server, QStringLiteral(VESK_MENUBAR_PROBE), {});
    ASSERT_TRUE(probe.started());
    EXPECT_EQ(probe.awaitLine(QStringLiteral("ready")), QStringLiteral("ready tray=0"));

    Process trayer(server, QStringLiteral("trayer"), trayerArguments);
    ASSERT_TRUE(trayer.started()) << "trayer could not start";
    QRect icon = parseRect(probe.awaitLine(QStringLiteral("icon ")));
    ASSERT_TRUE(icon.isValid() && !icon.isEmpty()) << "the icon was not embedded after the host started";
    expectPopoverBeside(openPopover(probe, icon), icon);
}

}  // namespace
}  // namespace vesk
