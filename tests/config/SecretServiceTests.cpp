#include "EventLoop.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "config/Keychain.h"
#include "platform/linux/SecretServiceStore.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Started once for the whole program, before the first test.
[[maybe_unused]] test::SecretServiceSession* const secretService = test::SecretServiceSession::install();

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(secretService->isRunning()) << secretService->failure().toStdString();
        SecretStore::setShared(nullptr);  // the real Secret Service
    }
    void TearDown() override
    {
        test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
        test::runTask(Keychain::removeFormerAPITokens());
    }
};

// What another Secret Service client sees under QtKeychain's attributes.
QString lookUpWithSecretTool(const QString& service, const QString& account)
{
    QProcess tool;
    tool.start("secret-tool", {"lookup", "server", service, "user", account});
    if (!tool.waitForFinished(10000))
        return "<secret-tool did not finish>";
    return QString::fromUtf8(tool.readAllStandardOutput());
}

}  // namespace

TEST_F(SecretServiceTest, StoresReplacesAndRemovesRealItems)
{
    SecretServiceStore store;
    const QString service = "zz.vesk.VeskAssistant.test";
    EXPECT_FALSE(test::runTask(store.read(service, "a")).has_value());
    ASSERT_EQ(test::runTask(store.write(service, "a", "first")), 0);
    ASSERT_EQ(test::runTask(store.write(service, "a", QString::fromUtf8("second é"))), 0);
    ASSERT_EQ(test::runTask(store.write(service, "b", "other")), 0);
    EXPECT_EQ(test::runTask(store.read(service, "a")), QString::fromUtf8("second é").toUtf8());
    EXPECT_EQ(test::runTask(store.read(service, "b")), QByteArray("other"));
    EXPECT_EQ(lookUpWithSecretTool(service, "a"), QString::fromUtf8("second é"));
    test::runTask(store.remove(service, "a"));
    test::runTask(store.remove(service, "never-stored"));
    EXPECT_FALSE(test::runTask(store.read(service, "a")).has_value());
    EXPECT_EQ(test::runTask(store.read(service, "b")), QByteArray("other"));
    test::runTask(store.remove(service, "b"));
}

TEST_F(SecretServiceTest, TheTokenLivesInTheKeyringAndNowhereElse)
{
    test::TestHome home;
    const QString token = "vesk_c0ffee-secret";
    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, token));
    EXPECT_EQ(test::runTask(Keychain::loadAPIToken()), token);
    EXPECT_EQ(lookUpWithSecretTool(Keychain::apiTokenService, Keychain::apiTokenAccount), token);
    // No plaintext copy in the program's files.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(token.toUtf8())) << file.fileName().toStdString();
    }
}

TEST_F(SecretServiceTest, AFormerTokenIsMovedInTheRealKeyring)
{
    SecretServiceStore store;
    ASSERT_EQ(test::runTask(store.write("zz.dovrin.DoviAssistant", "VeskAPIToken", "vesk_from_before")), 0);
    EXPECT_EQ(test::runTask(Keychain::loadAPIToken()), QString("vesk_from_before"));
    EXPECT_EQ(test::runTask(store.read(Keychain::apiTokenService, Keychain::apiTokenAccount)), QByteArray("vesk_from_before"));
    EXPECT_FALSE(test::runTask(store.read("zz.dovrin.DoviAssistant", "VeskAPIToken")).has_value());
}

// A desktop without a Secret Service: the program runs itself again with no keyring and a bus address that
// leads nowhere, and the child checks that saving fails with a status, nothing is stored elsewhere and the
// token stays usable for the session.
TEST(SecretServiceUnreachable, SavingFailsAndTheTokenStaysForTheSession)
{
    if (!qEnvironmentVariableIsSet("VESK_TEST_WITHOUT_SECRET_SERVICE")) {
        test::TestHome home;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VESK_TEST_WITHOUT_SECRET_SERVICE", "1");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/no-bus-here");
        environment.remove("DISPLAY");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=SecretServiceUnreachable.SavingFailsAndTheTokenStaysForTheSession"});
        ASSERT_TRUE(child.waitForFinished(60000)) << "the child test did not finish";
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    test::TestHome home;
    SecretStore::setShared(nullptr);
    SecretServiceStore store;
    const int status = test::runTask(store.write("zz.vesk.VeskAssistant.test", "a", "secret"));
    EXPECT_NE(status, 0);
    EXPECT_FALSE(test::runTask(store.read("zz.vesk.VeskAssistant.test", "a")).has_value());
    try {
        test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, "vesk_just_obtained"));
        ADD_FAILURE() << "saving without a Secret Service must fail";
    } catch (const KeychainError& error) {
        EXPECT_NE(error.status(), 0);
        EXPECT_EQ(error.description(),
                  QString("Failed to save credential to Keychain (status %1).").arg(error.status()));
    }
    EXPECT_EQ(test::runTask(Keychain::loadAPIToken()), QString("vesk_just_obtained"));
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << "nothing may be written in place of the keyring";
}
