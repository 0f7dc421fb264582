#include "TestHome.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

using namespace vesk;

// Each content of the window on a real X server, kept as a picture under the build folder.
TEST(MeetingWindowScreenshots, EachContentOnAnXServer)
{
    test::XvfbServer server;
    ASSERT_TRUE(server.start(1024, 768)) << server.error().toStdString();
    test::TestHome home;
    const QString buildFolder = qEnvironmentVariable("VESK_BINARY_DIR");
    ASSERT_FALSE(buildFolder.isEmpty()) << "VESK_BINARY_DIR names the build folder the pictures go to (set by ctest)";
    const QString folder = buildFolder + QStringLiteral("/screenshots/meetingwindow");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", server.display());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/meetingwindow_screenshots"), {folder});
    ASSERT_TRUE(program.waitForStarted(30000)) << program.errorString().toStdString();
    ASSERT_TRUE(program.waitForFinished(120000));
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    QSet<QByteArray> distinct;
    for (const QString name : {"startScreen", "meeting", "recentMeetings", "savedMeeting", "prepEditor"}) {
        SCOPED_TRACE(name.toStdString());
        const QImage image(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(720, 560));
        // A drawn window, not a blank surface: more than a handful of colours.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        }
        EXPECT_GT(colours.size(), 8);
        distinct.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(distinct.size(), 5);  // every content looks different
}
