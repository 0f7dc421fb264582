#include "AppTestSupport.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "TestHome.h"
#include "app/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

// Bursts of launches, as a browser or a desktop fires them for callback URLs: whatever their number and however
// busy the running instance is, it stays the only one and receives every launch's URLs once, in order.
using namespace vesk;
using vesk::test::applicationBinary;

namespace {

using namespace std::chrono_literals;

constexpr auto kSocketVariable = "VESK_TEST_ROLE_SOCKET";
constexpr int kBurst = 50;
constexpr int kContenders = 20;

// Runs until its input closes, as the application does: the primary says so and reports what reaches it; any
// other launch hands its arguments over and exits with the hand-off's result.
int runInstance(bool mustBePrimary)
{
    SingleInstance instance(qEnvironmentVariable(kSocketVariable));
    if (!instance.listen()) {
        if (mustBePrimary)
            return 2;
        return SingleInstance::sendToPrimary(qEnvironmentVariable(kSocketVariable),
                                             QCoreApplication::arguments().mid(1)) ? 0 : 1;
    }
    QTextStream out(stdout);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, [&out](const QStringList& arguments) {
        out << "received " << SingleInstance::encode(arguments) << Qt::endl;
    });
    out << "primary" << Qt::endl;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}

[[maybe_unused]] const bool primaryRole = test::registerChildRole("instance-primary", [] { return runInstance(true); });
[[maybe_unused]] const bool contenderRole =
    test::registerChildRole("instance-contender", [] { return runInstance(false); });

QStringList launchURLs(int launch)
{
    return {QStringLiteral("veskassistant://connect?code=first-%1&state=s").arg(launch),
            QStringLiteral("veskassistant://connect?code=second-%1&state=s").arg(launch)};
}

class InstanceBurst {
public:
    explicit InstanceBurst(QString socket) : m_socket(std::move(socket)) {}
    ~InstanceBurst()
    {
        for (const auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(pid_t(process->processId()), SIGCONT);
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QProcess& startRole(const QString& role, const QStringList& arguments = {})
    {
        QProcessEnvironment environment = baseEnvironment();
        environment.insert("VESK_TEST_ROLE", role);
        return start(QCoreApplication::applicationFilePath(), arguments, environment);
    }

    // The real program, started as a browser starts it for a callback URL.
    QProcess& startLaunch(int launch)
    {
        QProcessEnvironment environment = baseEnvironment();
        environment.insert("VESK_INSTANCE_SOCKET", m_socket);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        return start(applicationBinary(), launchURLs(launch), environment);
    }

    // Waits for every process but the primary to end.
    bool othersEnd(const QProcess* primary, std::chrono::seconds limit)
    {
        return test::waitUntil([&] {
            for (const auto& process : m_processes) {
                if (process.get() != primary && process->state() != QProcess::NotRunning)
                    return false;
            }
            return true;
        }, limit);
    }

    const std::vector<std::unique_ptr<QProcess>>& processes() const { return m_processes; }

private:
    QProcessEnvironment baseEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kSocketVariable, m_socket);
        return environment;
    }

    QProcess& start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(program, arguments);
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    QString m_socket;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// The hand-offs the primary reported, each decoded.
QList<QStringList> received(QProcess& primary, QByteArray& output)
{
    output += primary.readAllStandardOutput();
    QList<QStringList> messages;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("received "))
            messages.append(SingleInstance::decode(line.mid(9)).value_or(QStringList{"<undecodable>"}));
    }
    return messages;
}

bool waitForPrimary(QProcess& primary)
{
    return test::waitUntil([&] { return primary.canReadLine() || primary.state() == QProcess::NotRunning; }, 60s)
        && primary.readLine().trimmed() == "primary";
}

// Every launch's URLs arrived exactly once, as one message in their own order.
void expectEachLaunchOnce(const QList<QStringList>& messages, int launches)
{
    QHash<QString, int> seen;
    for (const QStringList& message : messages)
        ++seen[message.join(u' ')];
    for (int launch = 0; launch < launches; ++launch)
        EXPECT_EQ(seen.value(launchURLs(launch).join(u' ')), 1) << "launch " << launch;
    EXPECT_EQ(messages.size(), launches);
}

void runBurst(bool stopPrimary)
{
    test::TestHome home;
    InstanceBurst burst(home.path() + "/instance.socket");
    QProcess& primary = burst.startRole("instance-primary");
    ASSERT_TRUE(waitForPrimary(primary)) << primary.readAllStandardError().constData();
    if (stopPrimary) {
        ASSERT_EQ(::kill(pid_t(primary.processId()), SIGSTOP), 0);
    }
    for (int launch = 0; launch < kBurst; ++launch)
        burst.startLaunch(launch);
    if (stopPrimary) {
        test::waitUntil([] { return false; }, 3s);
        ASSERT_EQ(::kill(pid_t(primary.processId()), SIGCONT), 0);
    }
    ASSERT_TRUE(burst.othersEnd(&primary, 120s)) << "a launch stayed running";
    for (const auto& process : burst.processes()) {
        if (process.get() == &primary)
            continue;
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
    }
    QByteArray output;
    test::waitUntil([&] { return received(primary, output).size() >= kBurst; }, 30s);
    expectEachLaunchOnce(received(primary, output), kBurst);
    EXPECT_EQ(primary.state(), QProcess::Running) << "the running instance ended";
    primary.closeWriteChannel();
    EXPECT_TRUE(primary.waitForFinished(30000));
}

}  // namespace

TEST(SingleInstanceBurst, FiftyLaunchesAtOnceAllReachTheOneInstance)
{
    runBurst(false);
}

TEST(SingleInstanceBurst, FiftyLaunchesWhileTheInstanceIsStoppedReachItOnceItGoesOn)
{
    runBurst(true);
}

// With no instance running, launches that start together agree on one primary: the lock decides, not who answers.
TEST(SingleInstanceBurst, LaunchesStartingTogetherMakeExactlyOnePrimary)
{
    test::TestHome home;
    InstanceBurst burst(home.path() + "/instance.socket");
    for (int launch = 0; launch < kContenders; ++launch)
        burst.startRole("instance-contender", launchURLs(launch));
    QProcess* primary = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& process : burst.processes()) {
            if (process->state() == QProcess::Running && process->canReadLine())
                primary = process.get();
        }
        return primary != nullptr;
    }, 60s));
    ASSERT_EQ(primary->readLine().trimmed(), "primary");
    ASSERT_TRUE(burst.othersEnd(primary, 120s)) << "a second primary stayed running";
    int handedOver = 0;
    for (const auto& process : burst.processes()) {
        if (process.get() == primary)
            continue;
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
        handedOver += process->exitCode() == 0 ? 1 : 0;
    }
    EXPECT_EQ(handedOver, kContenders - 1);
    QByteArray output;
    test::waitUntil([&] { return received(*primary, output).size() >= kContenders - 1; }, 30s);
    EXPECT_EQ(received(*primary, output).size(), kContenders - 1);
    primary->closeWriteChannel();
    EXPECT_TRUE(primary->waitForFinished(30000));
}
