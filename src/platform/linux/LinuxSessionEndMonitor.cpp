#include "platform/linux/LinuxSessionEndMonitor.h"

#include "core/AppIdentity.h"
#include "core/Logging.h"

#include <QCoroDBusPendingReply>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QPointer>
#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

VESK_DEFINE_LOG(lcSessionEnd, "SessionEnd")

namespace vesk {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int kCallTimeoutMs = 5000;
constexpr std::array kWatchedSignals{SIGTERM, SIGINT, SIGHUP};

// [0] is written by the signal handler, [1] read on the GUI thread.
int signalPipe[2] = {-1, -1};
struct sigaction formerActions[kWatchedSignals.size()];

void onSignal(int number)
{
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

LinuxSessionEndMonitor::LinuxSessionEndMonitor(QDBusConnection systemBus, QObject* parent)
    : SessionEndMonitor(parent), m_systemBus(std::move(systemBus))
{
    if (signalPipe[0] >= 0) {
        qCWarning(lcSessionEnd, "A second session-end monitor was created; it watches no signals");
    } else if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        qCWarning(lcSessionEnd, "No socket pair for termination signals; they end the program at once");
    } else {
        m_signalNotifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
        connect(m_signalNotifier, &QSocketNotifier::activated, this, &LinuxSessionEndMonitor::onSignalPipeReadable);
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < kWatchedSignals.size(); ++i)
            ::sigaction(kWatchedSignals[i], &action, &formerActions[i]);
    }

    if (!m_systemBus.isConnected()) {
        qCInfo(lcSessionEnd, "No system bus; the end of the session is noticed through signals only");
        return;
    }
    m_systemBus.connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForShutdown"), this,
                        SLOT(onPrepareForShutdown(bool)));
    takeShutdownDelay();
}

LinuxSessionEndMonitor::~LinuxSessionEndMonitor()
{
    if (!m_signalNotifier)
        return;
    for (size_t i = 0; i < kWatchedSignals.size(); ++i)
        ::sigaction(kWatchedSignals[i], &formerActions[i], nullptr);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void LinuxSessionEndMonitor::onSignalPipeReadable()
{
    char bytes[16];
    bool any = false;
    while (::read(signalPipe[1], bytes, sizeof bytes) > 0)
        any = true;
    if (any) {
        qCInfo(lcSessionEnd, "Asked to end by a signal");
        emit endRequested(Reason::terminationSignal);
    }
}

void LinuxSessionEndMonitor::onPrepareForShutdown(bool starting)
{
    if (starting) {
        qCInfo(lcSessionEnd, "The system is shutting down");
        emit endRequested(Reason::systemShutdown);
    } else if (!m_delayLock.isValid()) {
        takeShutdownDelay();  // the shutdown was called off: be ready for the next one
    }
}

QCoro::Task<> LinuxSessionEndMonitor::takeShutdownDelay()
{
    if (m_taking)
        co_return;
    m_taking = true;
    QPointer<LinuxSessionEndMonitor> self(this);
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown") << QString::fromLatin1(AppIdentity::displayName)
         << QStringLiteral("Saving a meeting or dictation in progress") << QStringLiteral("delay");
    QDBusPendingReply<QDBusUnixFileDescriptor> pending = m_systemBus.asyncCall(call, kCallTimeoutMs);
    co_await pending;
    if (!self)
        co_return;
    m_taking = false;
    if (pending.isError()) {
        qCInfo(lcSessionEnd, "No shutdown delay from logind (%s); the end of the session is noticed through signals",
               qPrintable(pending.error().name()));
        co_return;
    }
    m_delayLock = pending.value();
    emit shutdownDelayTaken();
}

void LinuxSessionEndMonitor::releaseShutdownDelay()
{
    m_delayLock = QDBusUnixFileDescriptor();
}

}  // namespace vesk
