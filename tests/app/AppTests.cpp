#include "AppTestSupport.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "TestHome.h"
#include "XvfbServer.h"
#include "app/front/AppIcon.h"
#include "app/desktop/DesktopIntegration.h"
#include "app/instance/HandOffQueue.h"
#include "app/instance/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::applicationBinary;

namespace {

const QString kSocketVariable = "VESK_TEST_ROLE_SOCKET";
const QString kHandOffUrl = "veskassistant://connect?code=one-time&state=11111111-2222-3333-4444-555555555555";

// Another user's instance at a socket that this user can reach: it says when it listens and what it receives.
[[maybe_unused]] const bool foreignInstance = test::registerChildRole("foreign-instance", [] {
    const QString path = qEnvironmentVariable("VESK_TEST_ROLE_SOCKET");
    SingleInstance instance(path);
    if (!instance.listen())
        return 2;
    QFile::setPermissions(path, QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadOwner |
                                    QFileDevice::WriteOwner);
    QTextStream out(stdout);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, [&out](const QStringList& arguments) {
        out << "received " << arguments.join(' ') << Qt::endl;
    });
    out << "listening" << Qt::endl;
    QTimer::singleShot(std::chrono::seconds(60), qApp, &QCoreApplication::quit);
    return QCoreApplication::exec();
});

// Another user's process that writes a hand-off straight into this user's socket, skipping the sender's checks.
[[maybe_unused]] const bool foreignSender = test::registerChildRole("foreign-sender", [] {
    QLocalSocket socket;
    socket.connectToServer(qEnvironmentVariable("VESK_TEST_ROLE_SOCKET"));
    if (!socket.waitForConnected(5000))
        return 3;
    // The listener may close the connection before the bytes are out: that is its refusal, not a failure here.
    socket.write(SingleInstance::encode({kHandOffUrl}));
    socket.waitForBytesWritten(5000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(5000);
    return 0;
});

// A folder every user may enter and write, as a shared temporary folder is.
std::unique_ptr<QTemporaryDir> sharedFolder()
{
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vesk-shared-XXXXXX");
    if (folder->isValid())
        QFile::setPermissions(folder->path(), QFileDevice::Permissions(0x7777));
    return folder;
}

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(DesktopIntegration, DefaultHandlersAreSetWithoutDisturbingOtherLines)
{
    const QStringList schemes{"veskassistant", "doviassistant"};
    struct Case {
        const char* name;
        QString before;
        QString after;
    };
    const Case cases[] = {
        {"empty file", "",
         "[Default Applications]\nx-scheme-handler/veskassistant=app.desktop;\nx-scheme-handler/doviassistant=app.desktop;\n"},
        {"other sections kept",
         "[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/veskassistant=app.desktop;\nx-scheme-handler/doviassistant=app.desktop;\n"},
        {"existing handler replaced, others kept",
         "[Default Applications]\ntext/html=firefox.desktop;\nx-scheme-handler/veskassistant=old.desktop;\n[Removed Associations]\na=b\n",
         "[Default Applications]\nx-scheme-handler/veskassistant=app.desktop;\nx-scheme-handler/doviassistant=app.desktop;\n"
         "text/html=firefox.desktop;\n[Removed Associations]\na=b\n"},
    };
    for (const Case& c : cases) {
        const QString once = DesktopIntegration::withDefaultHandlers(c.before, "app", schemes);
        EXPECT_EQ(once, c.after) << c.name;
        EXPECT_EQ(DesktopIntegration::withDefaultHandlers(once, "app", schemes), once) << c.name << " (idempotent)";
    }
}

TEST(DesktopIntegration, InstallRegistersBothSchemesForTheUser)
{
    test::TestHome home;
    ASSERT_TRUE(DesktopIntegration::install("/opt/Vesk Assistant/vesk-assistant"));
    const QString entry = readFile(home.dataHome() + "/applications/zz.vesk.VeskAssistant.desktop");
    EXPECT_TRUE(entry.contains("Exec=\"/opt/Vesk Assistant/vesk-assistant\" %u\n")) << qPrintable(entry);
    EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/veskassistant;x-scheme-handler/doviassistant;\n"));
    EXPECT_TRUE(entry.contains("Name=Vesk Assistant\n"));
    const QString mimeApps = readFile(home.configHome() + "/mimeapps.list");
    EXPECT_TRUE(mimeApps.contains("x-scheme-handler/veskassistant=zz.vesk.VeskAssistant.desktop;"));
    EXPECT_TRUE(mimeApps.contains("x-scheme-handler/doviassistant=zz.vesk.VeskAssistant.desktop;"));
}

TEST(DesktopIntegration, ReadsTheProgramOfAnEntryAndTheHandlerOfAScheme)
{
    EXPECT_EQ(DesktopIntegration::execProgram("[Desktop Entry]\nName=x\nExec=/usr/bin/vesk-assistant %u\n"),
              "/usr/bin/vesk-assistant");
    EXPECT_EQ(DesktopIntegration::execProgram(DesktopIntegration::desktopEntry("/opt/Vesk \"A\"/vesk")),
              "/opt/Vesk \"A\"/vesk");
    EXPECT_EQ(DesktopIntegration::execProgram("[Desktop Entry]\nName=x\n"), "");
    const QString list = "[Added Associations]\nx-scheme-handler/veskassistant=added.desktop;\n"
                         "[Default Applications]\nx-scheme-handler/veskassistant=chosen.desktop;other.desktop;\n";
    EXPECT_EQ(DesktopIntegration::defaultHandler(list, "veskassistant"), "chosen.desktop");
    EXPECT_EQ(DesktopIntegration::defaultHandler(list, "doviassistant"), "");
}

namespace {

// A temporary home with system data folders of its own, so that "installed" entries can be laid out.
struct DesktopHome {
    test::TestHome home;
    QString systemRoot = home.path() + "/system-share";
    QByteArray previousDataDirs = qgetenv("XDG_DATA_DIRS");
    DesktopHome() { qputenv("XDG_DATA_DIRS", systemRoot.toUtf8()); }
    ~DesktopHome() { qputenv("XDG_DATA_DIRS", previousDataDirs); }

    static void write(const QString& path, const QString& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QString userEntry() const { return home.dataHome() + "/applications/zz.vesk.VeskAssistant.desktop"; }
    QString mimeApps() const { return home.configHome() + "/mimeapps.list"; }
};

const QString kLiveProgram = "/bin/sh";

}  // namespace

TEST(DesktopIntegration, AHandlerTheUserChoseStaysAndALiveEntryIsNotRewritten)
{
    DesktopHome desk;
    desk.write(desk.userEntry(), DesktopIntegration::desktopEntry(kLiveProgram));
    desk.write(desk.home.dataHome() + "/applications/other.desktop", "[Desktop Entry]\nExec=" + kLiveProgram + " %u\n");
    const QString chosen = "[Default Applications]\nx-scheme-handler/veskassistant=other.desktop;\n"
                           "x-scheme-handler/doviassistant=other.desktop;\n";
    desk.write(desk.mimeApps(), chosen);
    ASSERT_TRUE(DesktopIntegration::install("/somewhere/else/vesk-assistant"));
    EXPECT_EQ(readFile(desk.mimeApps()), chosen);
    EXPECT_EQ(readFile(desk.userEntry()), DesktopIntegration::desktopEntry(kLiveProgram));
}

TEST(DesktopIntegration, AnEntryOrHandlerWhoseProgramIsGoneIsReplaced)
{
    DesktopHome desk;
    desk.write(desk.userEntry(), DesktopIntegration::desktopEntry("/gone/vesk-assistant"));
    desk.write(desk.mimeApps(), "[Default Applications]\nx-scheme-handler/veskassistant=removed-app.desktop;\n"
                                "text/html=firefox.desktop;\n");
    ASSERT_TRUE(DesktopIntegration::install(kLiveProgram));
    EXPECT_EQ(readFile(desk.userEntry()), DesktopIntegration::desktopEntry(kLiveProgram));
    const QString mimeApps = readFile(desk.mimeApps());
    EXPECT_EQ(DesktopIntegration::defaultHandler(mimeApps, "veskassistant"), "zz.vesk.VeskAssistant.desktop");
    EXPECT_EQ(DesktopIntegration::defaultHandler(mimeApps, "doviassistant"), "zz.vesk.VeskAssistant.desktop");
    EXPECT_TRUE(mimeApps.contains("text/html=firefox.desktop;"));
}

TEST(DesktopIntegration, AnInstalledEntryIsNotShadowedByAPerUserOne)
{
    DesktopHome desk;
    const QString installed = desk.systemRoot + "/applications/zz.vesk.VeskAssistant.desktop";
    desk.write(installed, DesktopIntegration::desktopEntry(kLiveProgram));
    desk.write(desk.userEntry(), DesktopIntegration::desktopEntry("/home/me/build/bin/vesk-assistant"));
    ASSERT_TRUE(DesktopIntegration::install("/home/me/build/bin/vesk-assistant"));
    EXPECT_FALSE(QFile::exists(desk.userEntry()));
    EXPECT_EQ(DesktopIntegration::liveDesktopFile("zz.vesk.VeskAssistant.desktop"), installed);
    EXPECT_EQ(DesktopIntegration::defaultHandler(readFile(desk.mimeApps()), "veskassistant"),
              "zz.vesk.VeskAssistant.desktop");
}

TEST(AppIcon, IsTheShippedIconFileLaidOutBesideTheProgram)
{
    // Test programs sit beside the application in the build tree, so they find its shipped data the same way.
    const QIcon icon = appIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(64, 64).toImage();
    ASSERT_FALSE(image.isNull());
    // The blue disc with the white microphone of the shipped file.
    EXPECT_EQ(image.pixelColor(32, 4).rgb() & 0xFFFFFF, QColor(0x2f, 0x6f, 0xeb).rgb() & 0xFFFFFF);
    EXPECT_EQ(image.pixelColor(32, 30).rgb() & 0xFFFFFF, 0xFFFFFFu);
}

TEST(SingleInstance, MessagesDecodeOnlyFromAnArrayOfStrings)
{
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode({"a", "veskassistant://connect?code=1&state=2"})),
              (QStringList{"a", "veskassistant://connect?code=1&state=2"}));
    EXPECT_FALSE(SingleInstance::decode("not json").has_value());
    EXPECT_FALSE(SingleInstance::decode(R"(["a", 1])").has_value());
    EXPECT_FALSE(SingleInstance::decode(R"({"a": "b"})").has_value());
}

TEST(SingleInstance, SecondLaunchHandsItsUrlToTheRunningInstanceAndExits)
{
    test::TestHome home;
    const QString socket = home.path() + "/instance.socket";
    SingleInstance primary(socket);
    ASSERT_TRUE(primary.listen());
    QSignalSpy received(&primary, &SingleInstance::argumentsReceived);

    const QString url = "veskassistant://connect?code=abc%2F1&state=11111111-2222-3333-4444-555555555555";
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VESK_INSTANCE_SOCKET", socket);
    second.setProcessEnvironment(env);
    second.start(applicationBinary(), {url});
    ASSERT_TRUE(second.waitForStarted(5000)) << "could not start " << qPrintable(applicationBinary());
    ASSERT_TRUE(test::waitUntil([&] { return !received.isEmpty() && second.state() == QProcess::NotRunning; }))
        << "the second launch did not hand over its arguments";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(received.first().first().toStringList(), QStringList{url});

    // A second listener on the same socket learns that an instance runs.
    SingleInstance other(socket);
    EXPECT_FALSE(other.listen());
}

TEST(SingleInstance, SocketLeftByACrashedInstanceIsTakenOver)
{
    test::TestHome home;
    const QString socket = home.path() + "/stale.socket";
    {
        QFile stale(socket);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance primary(socket);
    EXPECT_TRUE(primary.listen());
    QSignalSpy received(&primary, &SingleInstance::argumentsReceived);
    EXPECT_TRUE(SingleInstance::sendToPrimary(socket, {"x"}));
    EXPECT_TRUE(test::waitUntil([&] { return !received.isEmpty(); }));
}

TEST(Application, OpensItsMainWindowOnARealDisplayAndStaysSingle)
{
    test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start()) << qPrintable(xvfb.error());
    test::TestHome home;
    const QProcessEnvironment env = test::desktopEnvironment(xvfb, home);
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(applicationBinary(), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    const QByteArray windows = test::waitForMainWindow(xvfb);
    EXPECT_FALSE(windows.isEmpty()) << "no visible window titled \"Vesk Assistant\"; stderr: "
                                              << app.readAllStandardError().constData();
    // The desktop entry was written on first run, pointing at this binary.
    EXPECT_TRUE(readFile(home.dataHome() + "/applications/zz.vesk.VeskAssistant.desktop").contains("vesk-assistant %u"));

    // The second launch starts (slowly on a loaded machine, and more so in a sanitizer build) and then hands its
    // URL over within the program's own bound, which this wait must exceed: a failure is then the program's.
    constexpr int secondLaunchStartMs = 30000;
    QProcess second;
    second.setProcessEnvironment(env);
    QElapsedTimer took;
    took.start();
    second.start(applicationBinary(), {"veskassistant://connect?code=c&state=s"});
    const bool started = second.waitForStarted(secondLaunchStartMs);
    const qint64 startedAfter = took.elapsed();
    const bool finished = started && second.waitForFinished(secondLaunchStartMs + SingleInstance::longestHandOffMs);
    const std::string secondLaunch =
        QStringLiteral("started after %1 ms, %2 after %3 ms, exit code %4; its output: %5; its errors: %6")
            .arg(startedAfter)
            .arg(finished ? QStringLiteral("ended") : QStringLiteral("still running"))
            .arg(took.elapsed())
            .arg(second.exitCode())
            .arg(QString::fromLocal8Bit(second.readAllStandardOutput()),
                 QString::fromLocal8Bit(second.readAllStandardError()))
            .toStdString();
    ASSERT_TRUE(finished) << "the second launch did not end: " << secondLaunch;
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << secondLaunch;
    EXPECT_EQ(second.exitCode(), 0) << secondLaunch;
    EXPECT_EQ(app.state(), QProcess::Running);
    app.terminate();
    app.waitForFinished(5000);
}

TEST(SingleInstance, AnotherUsersInstanceNeitherReceivesHandOffsNorStopsThisOne)
{
    const auto folder = sharedFolder();
    ASSERT_TRUE(folder->isValid());
    const QString socket = folder->filePath("instance.socket");
    QProcess foreign;
    test::startAsOtherUser(foreign, "foreign-instance", test::kOtherUserId, {{kSocketVariable, socket}});
    ASSERT_TRUE(foreign.waitForStarted(5000)) << "setpriv could not start";
    ASSERT_TRUE(test::waitUntil([&] { return foreign.canReadLine() || foreign.state() == QProcess::NotRunning; },
                                std::chrono::seconds(30)));
    ASSERT_EQ(foreign.readLine().trimmed(), "listening") << foreign.readAllStandardError().constData();

    EXPECT_FALSE(SingleInstance::sendToPrimary(socket, {kHandOffUrl})) << "the URL went to another user";
    // Not a running instance of this user: this launch runs on, without hand-off.
    SingleInstance launch(socket);
    EXPECT_TRUE(launch.listen());

    EXPECT_FALSE(test::waitUntil([&] { return foreign.canReadLine(); }, std::chrono::seconds(1)))
        << "the other user's instance received: " << foreign.readLine().constData();
    foreign.terminate();
    foreign.waitForFinished(5000);
}

TEST(SingleInstance, HandOffsFromAnotherUserAreRefused)
{
    const auto folder = sharedFolder();
    ASSERT_TRUE(folder->isValid());
    const QString socket = folder->filePath("instance.socket");
    SingleInstance primary(socket);
    ASSERT_TRUE(primary.listen());
    // Reachable by everyone, as a socket in a folder that is not private would be.
    QFile::setPermissions(socket, QFileDevice::Permissions(0x6666));
    QSignalSpy received(&primary, &SingleInstance::argumentsReceived);

    QProcess foreign;
    test::startAsOtherUser(foreign, "foreign-sender", test::kOtherUserId, {{kSocketVariable, socket}});
    ASSERT_TRUE(foreign.waitForStarted(5000)) << "setpriv could not start";
    ASSERT_TRUE(test::waitUntil([&] { return foreign.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    ASSERT_EQ(foreign.exitCode(), 0) << "the other user could not reach the socket: "
                                     << foreign.readAllStandardError().constData();
    EXPECT_FALSE(test::waitUntil([&] { return !received.isEmpty(); }, std::chrono::seconds(1)))
        << "a hand-off from another user was accepted";

    // The same socket still takes this user's hand-offs.
    EXPECT_TRUE(SingleInstance::sendToPrimary(socket, {kHandOffUrl}));
    ASSERT_TRUE(test::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.first().first().toStringList(), QStringList{kHandOffUrl});
}

TEST(SingleInstance, TheDefaultSocketIsInThePrivateRuntimeFolder)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(runtime.isEmpty());
    const QString path = SingleInstance::defaultSocketPath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(runtime).absoluteFilePath());
    EXPECT_EQ(QFileInfo(runtime).permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions())
        << "the runtime folder is open to others";
    EXPECT_FALSE(path.startsWith(QDir::tempPath() + "/zz.")) << "a predictable name in the shared folder";
}

TEST(HandOffQueue, HandOffsBeforeDeliveryStartsAreKeptAndDeliveredInOrder)
{
    test::TestHome home;
    const QString socket = home.path() + "/instance.socket";
    SingleInstance primary(socket);
    ASSERT_TRUE(primary.listen());
    HandOffQueue queue;
    QObject::connect(&primary, &SingleInstance::argumentsReceived, &queue, &HandOffQueue::enqueue);

    // Later launches hand over while the window does not exist yet; each exits 0 as if all went well.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VESK_INSTANCE_SOCKET", socket);
    const QStringList launches = {kHandOffUrl, kHandOffUrl + "&second"};
    for (const QString& url : launches) {
        QProcess launch;
        launch.setProcessEnvironment(env);
        launch.start(applicationBinary(), {url});
        ASSERT_TRUE(launch.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil([&] { return launch.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
        EXPECT_EQ(launch.exitCode(), 0);
    }
    ASSERT_TRUE(test::waitUntil([&] { return queue.pendingCount() == launches.size(); }))
        << "hand-offs kept: " << queue.pendingCount();

    QList<QStringList> delivered;
    queue.startDelivery([&](const QStringList& arguments) { delivered.append(arguments); });
    EXPECT_EQ(delivered, (QList<QStringList>{{launches[0]}, {launches[1]}}));
    EXPECT_EQ(queue.pendingCount(), 0);

    // From then on each hand-off is delivered as it comes.
    ASSERT_TRUE(SingleInstance::sendToPrimary(socket, {"third"}));
    ASSERT_TRUE(test::waitUntil([&] { return delivered.size() == 3; }));
    EXPECT_EQ(delivered.last(), QStringList{"third"});
}
