#include "AccessibleDesktopSession.h"

#include "EventLoop.h"
#include "ProcessLifetime.h"
#include "TestProcesses.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace vesk::test {

namespace {

using namespace std::chrono_literals;

AccessibleDesktopSession* installedSession = nullptr;
constexpr auto kStartTimeout = 20s;

}  // namespace

AccessibleDesktopSession* AccessibleDesktopSession::install()
{
    if (!installedSession) {
        installedSession = new AccessibleDesktopSession;
        ::testing::AddGlobalTestEnvironment(installedSession);  // gtest owns it from here
    }
    return installedSession;
}

AccessibleDesktopSession* AccessibleDesktopSession::instance()
{
    return installedSession;
}

QProcessEnvironment AccessibleDesktopSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

void AccessibleDesktopSession::SetUp()
{
    m_xvfb = std::make_unique<XvfbServer>();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_xvfb->start()) {
        m_failure = m_xvfb->error();
    } else if (startWindowManager() && startBus() && enableAccessibility()) {
        qputenv("DISPLAY", display().toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toLocal8Bit());
        qputenv("XDG_SESSION_TYPE", "x11");
        qunsetenv("AT_SPI_BUS_ADDRESS");
        return;
    }
    stop();
    GTEST_FAIL() << "The accessible test desktop could not start: " << m_failure.toStdString();
}

void AccessibleDesktopSession::TearDown()
{
    stop();
}

bool AccessibleDesktopSession::startWindowManager()
{
    // openbox gives up at once when it cannot open the display. Each failure says what the server was doing
    // then; a server that ended is started afresh before the next try, since no window manager can take over a
    // display that is gone.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!m_xvfb->isRunning() && !m_xvfb->start()) {
            m_failure += QStringLiteral("; the X server could not start again: ") + m_xvfb->error();
            return false;
        }
        m_windowManager = std::make_unique<QProcess>();
        m_windowManager->setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display());
        env.insert(QStringLiteral("HOME"), m_dir->path());
        m_windowManager->setProcessEnvironment(env);
        endWithThisProcess(*m_windowManager);
        m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_windowManager->waitForStarted()) {
            m_failure = QStringLiteral("openbox did not start (scripts/setup installs it): ")
                + m_windowManager->errorString();
            return false;
        }
        // A window manager announces itself on the root window; only then does it honour activation requests.
        const bool managing = waitUntil([this] {
            const QByteArray out = m_xvfb->run(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                                          QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return out.contains("window id") || m_windowManager->state() != QProcess::Running;
        }, kStartTimeout);
        if (managing && m_windowManager->state() == QProcess::Running)
            return true;
        m_failure = QStringLiteral("openbox did not take over the display %1: %2 (exit %3): %4; the server: %5")
                        .arg(display(), m_windowManager->program())
                        .arg(m_windowManager->exitCode())
                        .arg(QString::fromLocal8Bit(m_windowManager->readAll()).trimmed(), m_xvfb->describe());
        m_windowManager->kill();
        m_windowManager->waitForFinished(2000);
    }
    return false;
}

bool AccessibleDesktopSession::startBus()
{
    // The standard session configuration: it activates services, which starts the accessibility bus launcher.
    m_bus = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display());
    env.insert(QStringLiteral("HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    m_bus->setProcessEnvironment(env);
    const std::optional<QString> address = startBusDaemon(*m_bus, {QStringLiteral("--session")}, kStartTimeout, m_failure);
    if (!address)
        return false;
    m_busAddress = *address;
    return true;
}

bool AccessibleDesktopSession::enableAccessibility()
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("vesk-test-a11y-session"));
    const auto call = [&bus](const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                              QStringLiteral("/org/a11y/bus"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"), method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 10000);
    };
    const QDBusMessage set = call(QStringLiteral("Set"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                                                          QVariant::fromValue(QDBusVariant(true))});
    if (set.type() != QDBusMessage::ReplyMessage) {
        m_failure = QStringLiteral("the accessibility bus (at-spi2-core) did not answer: ") + set.errorMessage();
        return false;
    }
    // The launcher starts the accessibility bus itself; wait until it hands out its address.
    const bool ready = waitUntil([&bus] {
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")), QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toString().isEmpty();
    }, kStartTimeout);
    if (!ready)
        m_failure = QStringLiteral("the accessibility bus gave no address");
    QDBusConnection::disconnectFromBus(QStringLiteral("vesk-test-a11y-session"));
    return ready;
}

void AccessibleDesktopSession::stop()
{
    for (QProcess* process : {m_windowManager.get(), m_bus.get()})
        stopProcess(process);
    m_windowManager.reset();
    m_bus.reset();
    m_xvfb.reset();
}

}  // namespace vesk::test
