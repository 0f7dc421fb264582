#include "EventLoop.h"
#include "SecretServiceSession.h"
#include "config/AppSettings.h"
#include "platform/linux/FreedesktopFileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QString kFileManagerName = "org.freedesktop.FileManager1";
const QString kFileManagerPath = "/org/freedesktop/FileManager1";

// A file manager on the test's private session bus.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown = uris; }
};

// Where the desktop would open a folder without a file manager on the bus.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    FolderOpener() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~FolderOpener() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

TEST(RevealApp, TheFileManagerShowsTheExecutableOrTheFolderOpens)
{
    test::SecretServiceSession* session = test::SecretServiceSession::instance();
    ASSERT_TRUE(session && session->isRunning()) << "the private session bus is not running";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());

    const QString executable = QCoreApplication::applicationFilePath();
    FileManagerStandIn fileManager;
    FreedesktopFileManager desktopFiles;
    FolderOpener folders;
    ASSERT_TRUE(bus.registerObject(kFileManagerPath, &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(kFileManagerName));
    AppSettings::revealAppInFinder(desktopFiles);
    EXPECT_TRUE(test::waitUntil([&] { return !fileManager.shown.isEmpty(); }));
    EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(executable).toString()});
    EXPECT_TRUE(folders.opened.isEmpty());

    bus.unregisterService(kFileManagerName);
    bus.unregisterObject(kFileManagerPath);
    AppSettings::revealAppInFinder(desktopFiles);
    EXPECT_TRUE(test::waitUntil([&] { return !folders.opened.isEmpty(); }));
    EXPECT_EQ(folders.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(executable).absolutePath())});
}

#include "RevealAppTests.moc"
