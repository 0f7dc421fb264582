#include "PrivateSessionBus.h"

#include "TestProcesses.h"

#include <QFile>

namespace vesk::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kBusStartTimeout = 15s;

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
    const std::optional<QString> address =
        startBusDaemon(*m_daemon, {QStringLiteral("--config-file=") + configPath}, kBusStartTimeout, m_failure);
    if (!address)
        return false;
    m_address = *address;
    return true;
}

void PrivateSessionBus::stop()
{
    if (m_daemon)
        stopProcess(m_daemon.get());
    m_daemon.reset();
}

}  // namespace vesk::test
