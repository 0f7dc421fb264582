#include "app/QuitGuard.h"

#include "app/WorkInProgress.h"
#include "core/Async.h"
#include "core/Logging.h"
#include "platform/SessionEndMonitor.h"

#include <QCoreApplication>

VESK_DEFINE_LOG(lcQuit, "Quit")

namespace vesk {

QuitGuard::QuitGuard(WorkInProgress& work, QuitAction quit, Clock::Duration limit, QObject* parent)
    : QObject(parent),
      m_work(work),
      m_quit(quit ? std::move(quit) : QuitAction([] { QCoreApplication::quit(); })),
      m_limit(limit)
{
}

void QuitGuard::watch(SessionEndMonitor& monitor)
{
    m_monitors.append(&monitor);
    connect(&monitor, &SessionEndMonitor::endRequested, this, &QuitGuard::requestQuit);
}

void QuitGuard::requestQuit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    emit quittingChanged(true);
    finishThenQuit();
}

QCoro::Task<> QuitGuard::finishThenQuit()
{
    QPointer<QuitGuard> self(this);
    if (m_work.hasWorkToFinish()) {
        qCInfo(lcQuit, "Finishing the work in progress before quitting");
        WorkInProgress* work = &m_work;
        try {
            // Named values, awaited on their own (the await rule, core/Async.h).
            const SharedTask<>::Work finish = [work](CancellationToken) { return work->finishWork(); };
            const QString lateMessage = QStringLiteral("The work in progress did not finish in time.");
            QCoro::Task<> finishing = withTimeout<void>(finish, m_limit, lateMessage);
            co_await finishing;
        } catch (const TimeoutError&) {
            qCWarning(lcQuit, "The work in progress did not finish within %lld s; quitting anyway",
                      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(m_limit).count()));
            // The finishing is abandoned (its coroutine is never resumed after the event loop): what it still
            // computes is stopped and what it had not saved is saved as it stood.
            if (self)
                work->giveUp();
        } catch (const Error& error) {
            qCWarning(lcQuit, "Finishing the work in progress failed: %s; quitting anyway",
                      qPrintable(error.description()));
            // The program leaves without the work as surely as after a time-out.
            if (self)
                work->giveUp();
        } catch (const std::exception& error) {
            qCWarning(lcQuit, "Finishing the work in progress failed: %s; quitting anyway", error.what());
            if (self)
                work->giveUp();
        }
    }
    if (!self)
        co_return;
    emit workFinished();
    for (const QPointer<SessionEndMonitor>& monitor : std::as_const(m_monitors)) {
        if (monitor)
            monitor->releaseShutdownDelay();
    }
    m_quit();
}

}  // namespace vesk
