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

}  // namespace vesk::test
