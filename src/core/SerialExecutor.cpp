#include "core/SerialExecutor.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace vesk {

namespace {

// The engine executors alive now. An executor leaves the list in its destructor, so one waited for here is alive
// while the lock is held.
struct EngineList {
    std::mutex lock;
    std::vector<QThreadPool*> pools;
};

EngineList& engines()
{
    // Never released: executors kept by objects that outlive the program's statics still leave it.
    static auto* list = new EngineList();
    return *list;
}

}  // namespace

SerialExecutor::SerialExecutor(QString name, Role role) : m_name(std::move(name)), m_role(role)
{
    m_pool.setMaxThreadCount(1);
    // Keep the one thread alive between bursts; a recreated thread would lose nothing but costs a start-up.
    m_pool.setExpiryTimeout(-1);
    if (m_role == Role::engine) {
        const std::lock_guard guard(engines().lock);
        engines().pools.push_back(&m_pool);
    }
}

SerialExecutor::~SerialExecutor()
{
    if (m_role == Role::engine) {
        const std::lock_guard guard(engines().lock);
        std::erase(engines().pools, &m_pool);
    }
    m_pool.waitForDone();
}

bool SerialExecutor::waitForEngines(std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    const std::lock_guard guard(engines().lock);
    return std::all_of(engines().pools.begin(), engines().pools.end(),
                       [&deadline](QThreadPool* pool) {
                           return pool->waitForDone(int(std::max<qint64>(0, deadline.remainingTime())));
                       });
}

void SerialExecutor::waitForIdle()
{
    m_pool.waitForDone();
}

void SerialExecutor::adoptCurrentThread()
{
    QThread* thread = QThread::currentThread();
    m_worker.store(thread);
    if (thread->objectName() != m_name) {
        thread->setObjectName(m_name);
        pthread_setname_np(pthread_self(), threadName(m_name).constData());
    }
}

QByteArray SerialExecutor::threadName(const QString& name)
{
    // The kernel keeps at most 15 characters; the tail of a dotted name is the telling part.
    constexpr int kernelNameLength = 15;
    return name.right(kernelNameLength).toUtf8();
}

}  // namespace vesk
