#include "SecretServiceSession.h"

#include "EventLoop.h"
#include "TestProcesses.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace vesk::test {

namespace {

using namespace std::chrono_literals;

SecretServiceSession* installedSession = nullptr;

constexpr auto kWithoutVariable = "VESK_TEST_WITHOUT_SECRET_SERVICE";
const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
constexpr auto kStartTimeout = 15s;
// Unlocks (and on the first start creates) the keyring's login collection, which serves as the default one.
const QByteArray kKeyringPassword = QByteArrayLiteral("vesk-test-keyring");

}  // namespace

SecretServiceSession* SecretServiceSession::install()
{
    if (!installedSession && !qEnvironmentVariableIsSet(kWithoutVariable)) {
        installedSession = new SecretServiceSession;
        ::testing::AddGlobalTestEnvironment(installedSession);  // gtest owns it from here
    }
    return installedSession;
}

SecretServiceSession* SecretServiceSession::instance()
{
    return installedSession;
}

bool SecretServiceSession::isRunning() const
{
    return m_keyring && m_keyring->state() == QProcess::Running && m_bus && m_bus->isRunning();
}

void SecretServiceSession::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_failure = QStringLiteral("no temporary folder for the keyring");
    } else if (startBus() && startKeyring()) {
        return;
    }
    stop();
    GTEST_FAIL() << "The Secret Service for the tests could not start: " << m_failure.toStdString();
}

bool SecretServiceSession::startBus()
{
    m_bus = std::make_unique<PrivateSessionBus>();
    if (!m_bus->start()) {
        m_failure = m_bus->failure();
        return false;
    }
    m_busAddress = m_bus->address();

    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        m_formerAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toLocal8Bit());
    return true;
}

bool SecretServiceSession::startKeyring()
{
    const QString runtime = m_dir->filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The keyring keeps its files in a home of its own, whatever the tests do with HOME afterwards.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir->path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    environment.remove(QStringLiteral("DISPLAY"));

    m_keyring = std::make_unique<QProcess>();
    m_keyring->setProcessEnvironment(environment);
    m_keyring->start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring->waitForStarted()) {
        m_failure = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring->errorString();
        return false;
    }
    m_keyring->write(kKeyringPassword);
    m_keyring->closeWriteChannel();

    // Ready once the Secret Service's name has an owner on the bus.
    const QString probeName = QStringLiteral("vesk-secret-service-probe");
    bool ready = false;
    {
        QDBusConnection probe = QDBusConnection::connectToBus(m_busAddress, probeName);
        ready = probe.isConnected() && waitUntil([&] {
            return m_keyring->state() != QProcess::Running || probe.interface()->isServiceRegistered(kSecretsName);
        }, kStartTimeout) && m_keyring->state() == QProcess::Running;
    }
    QDBusConnection::disconnectFromBus(probeName);
    if (!ready) {
        m_failure = QStringLiteral("the keyring did not take the Secret Service name: ") + describeProcess(*m_keyring);
        return false;
    }
    return true;
}

void SecretServiceSession::TearDown()
{
    stop();
}

void SecretServiceSession::stop()
{
    if (m_keyring)
        stopProcess(m_keyring.get());
    m_keyring.reset();
    m_bus.reset();
    if (m_formerAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", *m_formerAddress);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace vesk::test
