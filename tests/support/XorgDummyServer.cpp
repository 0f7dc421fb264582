#include "XorgDummyServer.h"

#include <QFile>
#include <QStandardPaths>

namespace vesk::test {

namespace {

// The dummy driver's outputs are named DUMMY0, DUMMY1, ...; it lights the first one at start.
constexpr auto kOutputPrefix = "DUMMY";
// Enough video memory for a desktop of a few large monitors.
constexpr auto kConfiguration = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
    Option "DontZap" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4096 4096
    EndSubSection
EndSection
)";

QString findXorg()
{
    // Debian's /usr/bin/Xorg is a wrapper meant for console logins; the server itself lives beside its modules.
    const QString server = QStringLiteral("/usr/lib/xorg/Xorg");
    return QFile::exists(server) ? server : QStandardPaths::findExecutable(QStringLiteral("Xorg"));
}

// A mode line for a picture of `size` at 60 Hz refresh, with blanking the dummy driver accepts.
QStringList modeLine(const QString& name, QSize size)
{
    const int width = size.width();
    const int height = size.height();
    const int totalWidth = width + 160;
    const int totalHeight = height + 30;
    const double clockMHz = double(totalWidth) * totalHeight * 60 / 1e6;
    return {name, QString::number(clockMHz, 'f', 2),
            QString::number(width), QString::number(width + 48), QString::number(width + 80), QString::number(totalWidth),
            QString::number(height), QString::number(height + 3), QString::number(height + 9), QString::number(totalHeight)};
}

}  // namespace

XorgDummyServer::XorgDummyServer() : TestXServer(QStringLiteral("Xorg (dummy driver)")) {}

QString XorgDummyServer::logFile() const
{
    return m_folder.filePath(QStringLiteral("xorg.log"));
}

bool XorgDummyServer::start()
{
    const QString xorg = findXorg();
    if (xorg.isEmpty()) {
        setError(QStringLiteral("Xorg is not installed (scripts/setup installs xserver-xorg-core and "
                                "xserver-xorg-video-dummy)"));
        return false;
    }
    if (!m_folder.isValid()) {
        setError(QStringLiteral("No temporary folder for Xorg's configuration: %1").arg(m_folder.errorString()));
        return false;
    }
    const QString config = m_folder.filePath(QStringLiteral("xorg.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(kConfiguration) < 0) {
        setError(QStringLiteral("Could not write %1").arg(config));
        return false;
    }
    file.close();
    const bool started = launch(xorg, {QStringLiteral("-config"), config, QStringLiteral("-configdir"), m_folder.path(),
                                       QStringLiteral("-logfile"), logFile(), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                       QStringLiteral("-noreset"), QStringLiteral("-novtswitch"), QStringLiteral("-sharevts"),
                                       QStringLiteral("+extension"), QStringLiteral("XInputExtension"),
                                       QStringLiteral("+extension"), QStringLiteral("XTEST")});
    if (!started)
        setError(error() + QStringLiteral("; its log is %1").arg(logFile()));
    return started;
}

bool XorgDummyServer::layOutMonitors(const QList<QRect>& monitors)
{
    QRect desktop;
    for (const QRect& monitor : monitors)
        desktop = desktop.united(monitor);
    QStringList layout{QStringLiteral("--fb"), QStringLiteral("%1x%2").arg(desktop.right() + 1).arg(desktop.bottom() + 1)};
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        const QString output = QLatin1String(kOutputPrefix) + QString::number(i);
        const QString mode = QStringLiteral("vesk%1x%2").arg(monitors[i].width()).arg(monitors[i].height());
        // A mode that is already there (an earlier layout) is refused by --newmode, which is harmless.
        run(QStringLiteral("xrandr"), QStringList{QStringLiteral("--newmode")} + modeLine(mode, monitors[i].size()));
        if (!runChecked(QStringLiteral("xrandr"), {QStringLiteral("--addmode"), output, mode}))
            return false;
        layout << QStringLiteral("--output") << output << QStringLiteral("--mode") << mode << QStringLiteral("--pos")
               << QStringLiteral("%1x%2").arg(monitors[i].x()).arg(monitors[i].y());
        if (i == 0)
            layout << QStringLiteral("--primary");
    }
    return runChecked(QStringLiteral("xrandr"), layout);
}

}  // namespace vesk::test
