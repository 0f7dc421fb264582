#include "ManagedDesktopTest.h"

namespace vesk::test {

void ManagedDesktopTest::SetUpTestSuite()
{
    setupError.clear();
    server = new XvfbServer;
    if (!server->start()) {
        setupError = server->error();
        return;
    }
    windowManager = new OpenboxWindowManager(*server);
    if (!windowManager->start())
        setupError = windowManager->error();
}

void ManagedDesktopTest::TearDownTestSuite()
{
    delete windowManager;
    delete server;
    windowManager = nullptr;
    server = nullptr;
}

void ManagedDesktopTest::SetUp()
{
    ASSERT_TRUE(setupError.isEmpty()) << setupError.toStdString();
}

QString ManagedDesktopTest::xdotool(const QStringList& arguments)
{
    return QString::fromUtf8(server->run(QStringLiteral("xdotool"), arguments)).trimmed();
}

QProcessEnvironment ManagedDesktopTest::childOnDesktop(const QString& role)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VESK_TEST_ROLE"), role);
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

}  // namespace vesk::test
