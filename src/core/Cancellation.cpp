#include "core/Cancellation.h"

#include "core/Error.h"

namespace vesk {

void CancellationState::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

CancellationToken::CancellationToken() : m_state(std::make_shared<CancellationState>()) {}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

}  // namespace vesk
