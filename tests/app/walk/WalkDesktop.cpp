#include "WalkDesktop.h"

#include "Artefacts.h"
#include "EventLoop.h"
#include "ProcessLifetime.h"
#include "TestProcesses.h"
#include "XWindowInfo.h"
#include "platform/AccessibleElement.h"
#include "platform/linux/AtspiAccessibilityService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QImage>
#include <QPoint>

namespace vesk::test {

namespace {

using namespace std::chrono_literals;

WalkDesktop* installedDesktop = nullptr;
constexpr auto kComponentStart = 30s;
// A laptop's screen: the size the windows were laid out for.
constexpr int kScreenWidth = 1440;
constexpr int kScreenHeight = 900;
// A walk through a window reads a few hundred elements; more means the tree is read wrongly.
constexpr int kMostElements = 4000;

// A dark panel: the tray icon must show on it as well as on a light one, whatever the desktop's scheme says.
const QColor kPanelColour(0x2e, 0x34, 0x36);
const QStringList kTrayerArguments = {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                                      "--SetDockType", "true", "--SetPartialStrut", "true", "--expand", "false",
                                      "--transparent", "true", "--alpha", "0", "--tint",
                                      "0x" + kPanelColour.name().mid(1)};
const QString kA11yStatusConnection = QStringLiteral("vesk-walk-a11y-status");
constexpr int kBusCallMs = 5000;

QDBusConnection sessionBus(const QString& name)
{
    return QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), name);
}

void collect(const std::shared_ptr<AccessibleElement>& element, QList<SeenElement>& into, int& budget)
{
    if (!element || --budget < 0)
        return;
    const QStringList states = element->states();
    // A window or widget that is not on screen says nothing a person could see, nor do its children.
    if (!states.isEmpty() && !states.contains(QStringLiteral("showing")))
        return;
    into.append({element->role().value_or(QString()), element->title().value_or(QString()),
                 element->geometry().value_or(QRect())});
    const int count = element->childCount().value_or(0);
    for (int i = 0; i < count && budget > 0; ++i)
        collect(element->child(i), into, budget);
}

}  // namespace

std::function<bool(const SeenElement&)> named(const QString& role, const QString& name)
{
    return [role, name](const SeenElement& e) { return e.role == role && e.name == name && !e.rect.isEmpty(); };
}

WalkDesktop* WalkDesktop::install()
{
    if (!installedDesktop) {
        installedDesktop = new WalkDesktop;
        ::testing::AddGlobalTestEnvironment(installedDesktop);  // gtest owns it from here
    }
    return installedDesktop;
}

WalkDesktop* WalkDesktop::instance()
{
    return installedDesktop;
}

void WalkDesktop::SetUp()
{
    m_home = std::make_unique<TestHome>();
    m_xvfb = std::make_unique<XvfbServer>();
    if (!m_xvfb->start(kScreenWidth, kScreenHeight)) {
        m_failure = QStringLiteral("Xvfb: ") + m_xvfb->error();
    } else {
        m_windowManager = std::make_unique<OpenboxWindowManager>(*m_xvfb);
        if (!m_windowManager->start())
            m_failure = QStringLiteral("openbox: ") + m_windowManager->error();
        else if (startTray() && startAccessibilityBus() && startGrabber() && withoutNotificationServer())
            return;
    }
    GTEST_FAIL() << "The walk's desktop could not start: " << m_failure.toStdString();
}

void WalkDesktop::TearDown()
{
    QDBusConnection::disconnectFromBus(kA11yStatusConnection);
    m_accessibility = nullptr;
    m_grabber.reset();
    stopProcess(m_accessibilityLauncher.get());
    stopProcess(m_tray.get());
    m_windowManager.reset();
    m_xvfb.reset();
    m_home.reset();
}

bool WalkDesktop::startTray()
{
    m_tray = std::make_unique<QProcess>();
    m_tray->setProcessEnvironment(environment());
    m_tray->setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(*m_tray);
    m_tray->start(QStringLiteral("trayer"), kTrayerArguments);
    if (!m_tray->waitForStarted(10000)) {
        m_failure = QStringLiteral("trayer did not start (scripts/setup installs it): ") + m_tray->errorString();
        return false;
    }
    // The host owns the tray selection once it can embed icons.
    const bool hosting = waitUntil([this] {
        return m_tray->state() != QProcess::Running ||
               !m_xvfb->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--classname"),
                                                        QStringLiteral("trayer")}).trimmed().isEmpty();
    }, kComponentStart);
    if (hosting && m_tray->state() == QProcess::Running)
        return true;
    m_failure = QStringLiteral("trayer did not put up its window: ") + describeProcess(*m_tray);
    return false;
}

bool WalkDesktop::startAccessibilityBus()
{
    // The launcher takes org.a11y.Bus on the session bus the keyring serves and starts the accessibility bus, but
    // says the desktop's accessibility is off, as a fresh desktop does. The applications of the walk expose their
    // widgets all the same (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), so that the walk can read and click them.
    m_accessibilityLauncher = std::make_unique<QProcess>();
    QProcessEnvironment launcherEnvironment = environment();
    // The switch is a setting of the launcher's; the private bus has no settings service to keep it, so the
    // launcher keeps it in memory, where a switch made over the bus holds as it does on a desktop.
    launcherEnvironment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    m_accessibilityLauncher->setProcessEnvironment(launcherEnvironment);
    m_accessibilityLauncher->setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(*m_accessibilityLauncher);
    m_accessibilityLauncher->start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                                   {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=0")});
    if (!m_accessibilityLauncher->waitForStarted(10000)) {
        m_failure = QStringLiteral("at-spi-bus-launcher did not start (at-spi2-core): ") +
                    m_accessibilityLauncher->errorString();
        return false;
    }
    const QString connection = QStringLiteral("vesk-walk-a11y");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), connection);
        waitUntil([&] {
            const QDBusMessage reply = bus.call(
                QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage)
                m_accessibilityBus = reply.arguments().value(0).toString();
            return !m_accessibilityBus.isEmpty() || m_accessibilityLauncher->state() != QProcess::Running;
        }, kComponentStart);
    }
    QDBusConnection::disconnectFromBus(connection);
    if (m_accessibilityBus.isEmpty()) {
        m_failure = QStringLiteral("the accessibility bus gave no address: ") + describeProcess(*m_accessibilityLauncher);
        return false;
    }
    qputenv("AT_SPI_BUS_ADDRESS", m_accessibilityBus.toLocal8Bit());
    m_accessibility = &AtspiAccessibilityService::instance();
    return true;
}

bool WalkDesktop::withoutNotificationServer()
{
    if (!notificationServerAnswers())
        return true;
    m_failure = QStringLiteral("a notification server answers on the session bus; the walk's desktop has none");
    return false;
}

bool WalkDesktop::notificationServerAnswers() const
{
    QDBusConnection bus = sessionBus(kA11yStatusConnection);
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                       QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")),
        QDBus::Block, kBusCallMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool WalkDesktop::accessibilityEnabled() const
{
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = sessionBus(kA11yStatusConnection).call(get, QDBus::Block, kBusCallMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool WalkDesktop::setAccessibilityEnabled(bool on) const
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    const QDBusMessage reply = sessionBus(kA11yStatusConnection).call(set, QDBus::Block, kBusCallMs);
    return reply.type() == QDBusMessage::ReplyMessage && accessibilityEnabled() == on;
}

QColor WalkDesktop::panelColour()
{
    return kPanelColour;
}

bool WalkDesktop::startGrabber()
{
    m_grabber = std::make_unique<LineProtocolProcess>();
    if (m_grabber->start(QCoreApplication::applicationDirPath() + QStringLiteral("/screen_grab"), environment(), "ready"))
        return true;
    m_failure = QStringLiteral("the screen grabber did not start: ") + m_grabber->error();
    return false;
}

QRect WalkDesktop::screen() const
{
    return QRect(0, 0, kScreenWidth, kScreenHeight);
}

QProcessEnvironment WalkDesktop::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_xvfb->display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("VESK_INSTANCE_SOCKET"), m_home->path() + QStringLiteral("/app.socket"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Qt registers its widgets only when it finds the accessibility bus through the session bus itself; given
    // the address outright it connects and stays silent.
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    return env;
}

QList<SeenElement> WalkDesktop::elements(qint64 pid)
{
    auto seen = std::make_shared<QList<SeenElement>>();
    AccessibilityService* service = m_accessibility;
    QFuture<void> reading = service->run([service, pid, seen] {
        int budget = kMostElements;
        const auto root = service->application(pid);
        if (!root)
            return;
        const int windows = root->childCount().value_or(0);
        for (int i = 0; i < windows; ++i)
            collect(root->child(i), *seen, budget);
    });
    waitUntil([&] { return reading.isFinished(); }, 120s);
    if (!reading.isFinished())
        return {};
    return *seen;
}

std::optional<SeenElement> WalkDesktop::awaitElement(qint64 pid, const std::function<bool(const SeenElement&)>& matches,
                                                     std::chrono::milliseconds bound)
{
    std::optional<SeenElement> found;
    waitUntil([&] {
        for (const SeenElement& e : elements(pid)) {
            if (matches(e)) {
                found = e;
                return true;
            }
        }
        waitUntil([] { return false; }, 300ms);
        return false;
    }, bound);
    return found;
}

namespace {

QString spoken(const std::shared_ptr<AccessibleElement>& element)
{
    if (!element)
        return {};
    return element->role().value_or(QString()) + QStringLiteral(" \"") + element->title().value_or(QString()) +
           QLatin1Char('"');
}

}  // namespace

QString WalkDesktop::focused()
{
    return onServiceThread([](AccessibilityService& service) { return spoken(service.focusedElement()); });
}

QString WalkDesktop::focusedIn(qint64 pid)
{
    return onServiceThread([pid](AccessibilityService& service) { return spoken(service.focusedElement(pid)); });
}

QString WalkDesktop::onServiceThread(const std::function<QString(AccessibilityService&)>& read)
{
    auto seen = std::make_shared<QString>();
    AccessibilityService* service = m_accessibility;
    QFuture<void> reading = service->run([service, seen, read] { *seen = read(*service); });
    waitUntil([&] { return reading.isFinished(); }, 60s);
    return reading.isFinished() ? *seen : QString();
}

QString WalkDesktop::describe(qint64 pid)
{
    QStringList parts;
    for (const SeenElement& e : elements(pid)) {
        if (!e.name.isEmpty())
            parts.append(e.role + QStringLiteral(" \"") + e.name + QLatin1Char('"'));
    }
    return parts.join(QStringLiteral(", "));
}

void WalkDesktop::click(const QPoint& at) const
{
    m_xvfb->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                            QStringLiteral("click"), QStringLiteral("1")});
}

void WalkDesktop::key(const QString& keys) const
{
    m_xvfb->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

QString WalkDesktop::picture(const QString& name)
{
    const QString folder = qEnvironmentVariable("VESK_BINARY_DIR", QCoreApplication::applicationDirPath()) +
                           QStringLiteral("/artefacts/walk");
    EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QFile::remove(path);
    EXPECT_EQ(m_grabber->request(path.toUtf8(), "picture", 60s).value_or("no answer"), "ok") << m_grabber->error().toStdString();
    const QImage taken(path);
    EXPECT_FALSE(taken.isNull()) << "no picture of the screen for " << name.toStdString();
    EXPECT_FALSE(!taken.isNull() && !showsSomething(taken)) << name.toStdString() << " is one flat colour";
    return path;
}

QRect WalkDesktop::trayIcon() const
{
    // The host's panel (class "trayer", instance "panel"), sized to the one icon it holds.
    const QList<QByteArray> windows =
        m_xvfb->searchWindows({QStringLiteral("--classname"), QStringLiteral("^panel$")}).split('\n');
    for (const QByteArray& window : windows) {
        const std::optional<XWindowInfo> info = XWindowInfo::read(*m_xvfb, QString::fromLatin1(window));
        if (info && info->area.width() > 4 && info->area.height() > 4 && info->viewable)
            return info->area;
    }
    return {};
}

}  // namespace vesk::test
