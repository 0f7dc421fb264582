#include "PrivateSessionBus.h"

#include "EventLoop.h"

#include <QFile>

namespace vesk::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 15s;
constexpr int kStopWaitMs = 5000;

QString busConfig(const QString& socketFolder)
{
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:tmpdir=%1</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n")
        .arg(socketFolder);
}

}  // namespace

QString describeProcess(QProcess& process)
{
    return QStringLiteral("%1 (exit %2): %3")
        .arg(process.program())
        .arg(process.exitCode())
        .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(kStopWaitMs)) {
        process.kill();
        process.waitForFinished(kStopWaitMs);
    }
}

PrivateSessionBus::~PrivateSessionBus()
{
    stop();
}

bool PrivateSessionBus::isRunning() const
{
    return m_daemon && m_daemon->state() == QProcess::Running;
}

bool PrivateSessionBus::start()
{
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_failure = QStringLiteral("no temporary folder for the bus");
        return false;
    }
    const QString configPath = m_dir->filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(busConfig(m_dir->path()).toUtf8()) < 0) {
        m_failure = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    config.close();

    m_daemon = std::make_unique<QProcess>();
    m_daemon->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configPath,
                                                     QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    if (!m_daemon->waitForStarted()) {
        m_failure = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorString();
        return false;
    }
    // The daemon prints its address once it listens.
    const bool printed =
        waitUntil([this] { return m_daemon->canReadLine() || m_daemon->state() != QProcess::Running; }, kStartTimeout);
    if (!printed || !m_daemon->canReadLine()) {
        m_failure = QStringLiteral("dbus-daemon gave no address: ") + describeProcess(*m_daemon);
        return false;
    }
    m_address = QString::fromLocal8Bit(m_daemon->readLine()).trimmed();
    return true;
}

void PrivateSessionBus::stop()
{
    if (m_daemon)
        stopProcess(*m_daemon);
    m_daemon.reset();
}

}  // namespace vesk::test
