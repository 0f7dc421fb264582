#include "core/SerialExecutor.h"

#include <QThread>
#include <pthread.h>

namespace vesk {

SerialExecutor::SerialExecutor(QString name) : m_name(std::move(name))
{
    m_pool.setMaxThreadCount(1);
    // Keep the one thread alive between bursts; a recreated thread would lose nothing but costs a start-up.
    m_pool.setExpiryTimeout(-1);
}

SerialExecutor::~SerialExecutor()
{
    m_pool.waitForDone();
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
        // The kernel keeps at most 15 characters; the tail of a dotted name is the telling part.
        pthread_setname_np(pthread_self(), m_name.right(15).toUtf8().constData());
    }
}

}  // namespace vesk
