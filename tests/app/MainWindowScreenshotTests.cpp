#include "MainWindowFixture.h"
#include "XvfbServer.h"
#include "app/mainwindow/MainWindowSection.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>

namespace vesk::test {
namespace {

// The window on each section, drawn by a real X server: a picture per section under the build folder.
TEST_F(MainWindowTest, AScreenshotOfEachSectionOnAPrivateXServer)
{
    XvfbServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start: " << server.error().toStdString();
    const QString binaryDir = qEnvironmentVariable("VESK_BINARY_DIR", QCoreApplication::applicationDirPath());
    const QString folder = binaryDir + QStringLiteral("/artefacts/mainwindow");
    QDir(folder).removeRecursively();

    QProcess shots;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    shots.setProcessEnvironment(env);
    shots.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mainwindow_screenshots"), {folder});
    ASSERT_TRUE(shots.waitForStarted(30000)) << shots.errorString().toStdString();
    ASSERT_TRUE(shots.waitForFinished(120000)) << "the screenshot program did not finish";
    ASSERT_EQ(shots.exitCode(), 0) << shots.readAllStandardError().toStdString();

    for (MainWindowSection section : MainWindowSections::allCases()) {
        const QString path = folder + QLatin1Char('/') + MainWindowSections::rawValue(section) + QStringLiteral(".png");
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_GE(image.width(), 860) << path.toStdString();
        EXPECT_GE(image.height(), 560) << path.toStdString();
        // Something was drawn: the picture is not one flat colour.
        const QImage small = image.scaled(64, 64);
        bool varied = false;
        for (int y = 0; y < small.height() && !varied; ++y)
            for (int x = 0; x < small.width() && !varied; ++x)
                varied = small.pixel(x, y) != small.pixel(0, 0);
        EXPECT_TRUE(varied) << path.toStdString();
    }
}

}  // namespace
}  // namespace vesk::test
