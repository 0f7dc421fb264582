#include "SecretServiceSession.h"

#include "EventLoop.h"
#include "ProcessLifetime.h"
#include "TestProcesses.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <csignal>
#include <sys/types.h>

namespace vesk::test {

namespace {

using namespace std::chrono_literals;

SecretServiceSession* installedSession = nullptr;

constexpr auto kWithoutVariable = "VESK_TEST_WITHOUT_SECRET_SERVICE";
const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
constexpr auto kStartTimeout = 15s;
// Unlocks (and on the first start creates) the keyring's login collection, which serves as the default one.
const QByteArray kKeyringPassword = QByteArrayLiteral("vesk-test-keyring");

const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kSecretsInterface = QStringLiteral("org.freedesktop.Secret.Service");

// One call to the keyring, without an introspecting interface object (whose cached descriptions Qt never frees).
QDBusMessage callKeyring(QDBusConnection& bus, const QString& interface, const QString& method,
                         const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kSecretsName, kSecretsPath, interface, method);
    call.setArguments(arguments);
    return bus.call(call);
}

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
    endWithThisProcess(*m_keyring);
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

QList<qint64> SecretServiceSession::daemonProcessIds() const
{
    QList<qint64> ids;
    if (m_bus && m_bus->isRunning())
        ids.append(m_bus->processId());
    if (m_keyring && m_keyring->state() == QProcess::Running)
        ids.append(m_keyring->processId());
    return ids;
}

bool SecretServiceSession::lockDefaultCollection()
{
    const QString connectionName = QStringLiteral("vesk-secret-service-lock");
    bool locked = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, connectionName);
        const QDBusReply<QDBusObjectPath> alias =
            callKeyring(bus, kSecretsInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        if (!alias.isValid() || alias.value().path() == QStringLiteral("/")) {
            m_failure = QStringLiteral("no default collection: ") + alias.error().message();
        } else {
            const QDBusMessage reply = callKeyring(bus, kSecretsInterface, QStringLiteral("Lock"),
                                                  {QVariant::fromValue(QList<QDBusObjectPath>{alias.value()})});
            locked = reply.type() == QDBusMessage::ReplyMessage;
            if (!locked)
                m_failure = QStringLiteral("the keyring refused to lock: ") + reply.errorMessage();
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return locked;
}

void SecretServiceSession::pauseKeyring()
{
    if (m_keyring && m_keyring->state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_keyring->processId()), SIGSTOP);
}

void SecretServiceSession::resumeKeyring()
{
    if (m_keyring && m_keyring->state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_keyring->processId()), SIGCONT);
}

namespace {

// The Secret Service's secret record: session, parameters, value, content type.
struct PlainSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PlainSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PlainSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

}  // namespace
}  // namespace vesk::test

Q_DECLARE_METATYPE(vesk::test::PlainSecret)

namespace vesk::test {

bool SecretServiceSession::unlockDefaultCollection()
{
    qDBusRegisterMetaType<PlainSecret>();
    const QString connectionName = QStringLiteral("vesk-secret-service-unlock");
    bool unlocked = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, connectionName);
        const QDBusReply<QDBusObjectPath> alias =
            callKeyring(bus, kSecretsInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        const QDBusMessage session = callKeyring(bus, kSecretsInterface, QStringLiteral("OpenSession"),
                                                 {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (!alias.isValid() || session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2) {
            m_failure = QStringLiteral("no session with the keyring: ") + session.errorMessage();
        } else {
            // GNOME Keyring's own interface for unlocking with a known password, which needs no prompt.
            const PlainSecret password{session.arguments().at(1).value<QDBusObjectPath>(), {}, kKeyringPassword,
                                       QStringLiteral("text/plain")};
            const QDBusMessage reply =
                callKeyring(bus, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                            QStringLiteral("UnlockWithMasterPassword"),
                            {QVariant::fromValue(alias.value()), QVariant::fromValue(password)});
            unlocked = reply.type() == QDBusMessage::ReplyMessage;
            if (!unlocked)
                m_failure = QStringLiteral("the keyring refused to unlock: ") + reply.errorMessage();
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return unlocked;
}

void SecretServiceSession::stopKeyring()
{
    stopProcess(m_keyring.get());
    m_keyring.reset();
}

void SecretServiceSession::TearDown()
{
    stop();
}

void SecretServiceSession::stop()
{
    resumeKeyring();
    stopKeyring();
    m_bus.reset();
    if (m_formerAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", *m_formerAddress);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace vesk::test
