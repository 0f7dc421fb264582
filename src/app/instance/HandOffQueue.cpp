#include "app/instance/HandOffQueue.h"

namespace vesk {

void HandOffQueue::enqueue(const QStringList& arguments)
{
    if (m_receiver)
        m_receiver(arguments);
    else
        m_pending.append(arguments);
}

void HandOffQueue::startDelivery(Receiver receiver)
{
    m_receiver = std::move(receiver);
    const QList<QStringList> kept = std::exchange(m_pending, {});
    for (const QStringList& arguments : kept)
        m_receiver(arguments);
}

}  // namespace vesk
