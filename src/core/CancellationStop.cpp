#include "core/CancellationStop.h"

namespace vesk {

CancellationStop::CancellationStop(const CancellationToken& token)
{
    if (token.isCancelled()) {
        m_source.request_stop();
        return;
    }
    // The source's copy shares its stop state, so the connection needs nothing of this object.
    m_connection = QObject::connect(token.state(), &CancellationState::cancelled,
                                    [source = m_source]() mutable { source.request_stop(); });
}

CancellationStop::~CancellationStop()
{
    QObject::disconnect(m_connection);
}

}  // namespace vesk
