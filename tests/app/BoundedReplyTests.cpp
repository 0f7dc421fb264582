#include "ChildRole.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "TestHome.h"
#include "app/updates/AppcastUpdater.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

// Update feeds from hostile servers on this machine: one that announces gigabytes, one that sends chunks forever,
// one that trickles a byte at a time. Each check must end within its limit, holding no more of the answer than
// the limit allows. The servers run in a process of their own, so that the memory measured here is the reader's.
using namespace vesk;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kQueued = 4 * kChunk;
constexpr qint64 kAnnounced = 3LL * 1024 * 1024 * 1024;
constexpr auto kServerLifetime = 180s;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer holds freed blocks in quarantine (256 MB by default) before using them again.
constexpr qint64 kAllowedGrowthKiB = 320 * 1024;
#else
constexpr qint64 kAllowedGrowthKiB = 24 * 1024;
#endif

// Serves one kind of hostile answer to every request on a loopback port, which it prints first; it says "sent"
// after each byte it trickles, and ends with its input or after its lifetime.
class HostileServer : public QObject {
public:
    explicit HostileServer(QString mode) : m_mode(std::move(mode))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            if (request->contains("\r\n\r\n"))
                return;
            *request += socket->readAll();
            if (request->contains("\r\n\r\n"))
                answer(socket);
        });
    }

    void answer(QTcpSocket* socket)
    {
        if (m_mode == "announce") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: "
                          + QByteArray::number(kAnnounced) + "\r\n\r\n");
            keepFull(socket, QByteArray(kChunk, 'x'));
        } else if (m_mode == "endless") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nTransfer-Encoding: chunked\r\n\r\n");
            keepFull(socket, QByteArray::number(kChunk, 16) + "\r\n" + QByteArray(kChunk, 'x') + "\r\n");
        } else {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: 1000000\r\n\r\n");
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] {
                socket->write("x");
                QTextStream(stdout) << "sent" << Qt::endl;
            });
            timer->start(300ms);
        }
    }

    // Sends the piece again and again, as fast as the reader takes it.
    static void keepFull(QTcpSocket* socket, const QByteArray& piece)
    {
        const auto refill = [socket, piece] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kQueued)
                socket->write(piece);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
    }

    QString m_mode;
    QTcpServer m_server;
};

[[maybe_unused]] const bool hostileServer = test::registerChildRole("hostile-feed-server", [] {
    HostileServer server(qEnvironmentVariable("VESK_TEST_HOSTILE_MODE"));
    if (!server.listen())
        return 2;
    QTextStream(stdout) << server.port() << Qt::endl;
    QTimer::singleShot(kServerLifetime, qApp, &QCoreApplication::quit);
    return QCoreApplication::exec();
});

qint64 statusKiB(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Makes the peak resident size start again from what the process holds now.
void resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    ASSERT_TRUE(clear.open(QIODevice::WriteOnly)) << "the kernel does not let the peak be reset";
    clear.write("5");
}

class HostileFeedTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VESK_TEST_ROLE", "hostile-feed-server");
        environment.insert("VESK_TEST_HOSTILE_MODE", GetParam());
        server.setProcessEnvironment(environment);
        server.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(test::waitUntil([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; },
                                    60s));
        const int port = server.readLine().trimmed().toInt();
        ASSERT_GT(port, 0) << server.readAllStandardError().constData();
        SettingsStore::setValue(SettingsKeys::updateFeedURL, QString("http://127.0.0.1:%1/appcast.xml").arg(port));
    }
    void TearDown() override
    {
        server.kill();
        server.waitForFinished(5000);
    }

    test::TestHome home;
    QProcess server;
};

}  // namespace

TEST_P(HostileFeedTest, TheCheckEndsWithinItsLimitHoldingNoMoreThanTheLimitAllows)
{
    const bool trickles = QByteArray(GetParam()) == "trickle";
    std::optional<test::FakeClock> clock;
    if (trickles)
        clock.emplace();
    AppcastUpdater updater("0.1.0");
    QSignalSpy finished(&updater, &AppcastUpdater::checkFinished);
    resetPeakMemory();
    const qint64 startKiB = statusKiB("VmRSS:");
    ASSERT_GT(startKiB, 0);

    updater.checkForUpdates();
    if (trickles) {
        // A byte arrives, then five seconds pass on the clock the limits are kept on: never idle, never done.
        for (int step = 0; step < 40 && finished.isEmpty(); ++step) {
            ASSERT_TRUE(test::waitUntil([&] { return server.canReadLine(); }, 30s)) << "the server stopped sending";
            server.readLine();
            test::settle();
            clock->advance(5s);
            test::settle();
        }
    }
    ASSERT_TRUE(test::waitUntil([&] { return !finished.isEmpty(); }, 120s)) << "the check did not end";
    const UpdateCheckResult result = finished.first().first().value<UpdateCheckResult>();
    EXPECT_EQ(result.kind, UpdateCheckResult::Kind::failed);
    EXPECT_EQ(result.message.toStdString(),
              trickles ? "The request timed out." : "The update feed is too large.");
    EXPECT_TRUE(updater.canCheckForUpdates());
    const qint64 peakKiB = statusKiB("VmHWM:");
    EXPECT_LT(peakKiB - startKiB, kAllowedGrowthKiB) << "the peak grew from " << startKiB << " KiB to " << peakKiB
                                                     << " KiB";
    std::printf("[ figures  ] %s: peak %lld KiB above the start\n", GetParam(), static_cast<long long>(peakKiB - startKiB));
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileFeedTest, ::testing::Values("announce", "endless", "trickle"));
