#include "ChildRole.h"
#include "EventLoop.h"
#include "GuiHeartbeat.h"
#include "SecretServiceKeychain.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "config/Keychain.h"
#include "platform/linux/SecretServiceStore.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Started once for the whole program, before the first test.
[[maybe_unused]] test::SecretServiceSession* const secretService = test::SecretServiceSession::install();
SecretServiceStore* const secretServiceKeychain = test::useSecretServiceKeychain();

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(secretService->isRunning()) << secretService->failure().toStdString();
        Keychain::useStore(secretServiceKeychain);  // the real Secret Service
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
    Keychain::useStore(secretServiceKeychain);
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

namespace {

// The answer of a read started now and left running while the test watches the GUI thread.
struct PendingRead {
    bool done = false;
    std::optional<QString> value;
};

std::shared_ptr<PendingRead> startRead(const QString& service, const QString& account)
{
    auto pending = std::make_shared<PendingRead>();
    [](QString s, QString a, std::shared_ptr<PendingRead> p) -> QCoro::Task<> {
        p->value = co_await Keychain::readString(s, a);
        p->done = true;
    }(service, account, pending);
    return pending;
}

}  // namespace

// Keyrings that do not answer, or answer only after an unlock nobody gives: every read ends as absence within the
// store's time-out, the GUI thread keeps running meanwhile, and the store works again once the keyring does.
class UnansweringKeyringTest : public SecretServiceTest {
protected:
    void SetUp() override
    {
        SecretServiceTest::SetUp();
        Keychain::useStore(&store);
        test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, "vesk_kept_token"));
    }
    void TearDown() override
    {
        secretService->resumeKeyring();
        EXPECT_TRUE(secretService->unlockDefaultCollection()) << secretService->failure().toStdString();
        Keychain::useStore(secretServiceKeychain);
        SecretServiceTest::TearDown();
    }

    static constexpr std::chrono::seconds kTimeout{3};
    SecretServiceStore store{kTimeout};
};

TEST_F(UnansweringKeyringTest, ALockedItemReadsAsAbsentWithoutHoldingTheGUIThread)
{
    ASSERT_TRUE(secretService->lockDefaultCollection()) << secretService->failure().toStdString();
    test::GuiHeartbeat heartbeat;
    const auto read = startRead(Keychain::apiTokenService, Keychain::apiTokenAccount);
    // Bounded by the store's own time-out; the margin is for a loaded machine.
    ASSERT_TRUE(test::waitUntil([&] { return read->done; }, kTimeout + std::chrono::seconds(30)));
    EXPECT_FALSE(read->value.has_value()) << "a locked item must read as absent";
    EXPECT_TRUE(heartbeat.keptBeating()) << "longest pause of the GUI thread: " << heartbeat.longestGapMs() << " ms";
    EXPECT_FALSE(test::runTask(Keychain::loadAPIToken()).has_value());

    ASSERT_TRUE(secretService->unlockDefaultCollection()) << secretService->failure().toStdString();
    EXPECT_EQ(test::runTask(Keychain::loadAPIToken()), QString("vesk_kept_token")) << "the lock, not a loss, hid it";
}

TEST_F(UnansweringKeyringTest, AStoppedKeyringTimesOutAndLaterCallsWorkOnceItAnswers)
{
    secretService->pauseKeyring();
    test::GuiHeartbeat heartbeat;
    const auto read = startRead(Keychain::apiTokenService, Keychain::apiTokenAccount);
    ASSERT_TRUE(test::waitUntil([&] { return read->done; }, kTimeout + std::chrono::seconds(30)));
    EXPECT_FALSE(read->value.has_value());
    EXPECT_TRUE(heartbeat.keptBeating()) << "longest pause of the GUI thread: " << heartbeat.longestGapMs() << " ms";

    // The abandoned call is answered late; nothing breaks, and the next call gets the real answer.
    secretService->resumeKeyring();
    EXPECT_EQ(test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)),
              QString("vesk_kept_token"));
}

namespace {

// Starts a bus and a keyring of its own, says their process ids and dies without any clean-up.
[[maybe_unused]] const bool crashingOwner = test::registerChildRole("start-keyring-and-crash", [] {
    test::SecretServiceSession session;
    session.SetUp();
    QTextStream out(stdout);
    for (const qint64 id : session.daemonProcessIds())
        out << id << Qt::endl;
    std::abort();
    return 0;
});

// Alive as a process that has not ended yet; a zombie waiting for its reaper has ended.
bool processRuns(qint64 id)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName >= 0 && line.size() > afterName + 2 && line.at(afterName + 2) != 'Z' && line.at(afterName + 2) != 'X';
}

}  // namespace

TEST(SecretServiceSession, DaemonsEndWhenTheTestProgramDiesWithoutCleaningUp)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VESK_TEST_ROLE", "start-keyring-and-crash");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(child.waitForFinished(60000)) << "the child did not finish";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    QList<qint64> daemons;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            daemons.append(line.trimmed().toLongLong());
    ASSERT_EQ(daemons.size(), 2) << "the child did not start its bus and keyring: " << child.readAllStandardError().constData();
    for (const qint64 id : daemons)
        EXPECT_TRUE(test::waitUntil([id] { return !processRuns(id); }, std::chrono::seconds(10)))
            << "daemon " << id << " outlived the test program";
}
