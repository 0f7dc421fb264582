#pragma once

#include <QObject>
#include <memory>

namespace vesk {

// Shared cancellation flag. Copies observe the same state; `cancel()` is idempotent and emits `cancelled` once.
// Lives on the thread that created it (the GUI thread for coroutine work).
class CancellationState : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

class CancellationToken {
public:
    CancellationToken();
    bool isCancelled() const { return m_state->isCancelled(); }
    void cancel() const { m_state->cancel(); }
    // Throws CancelledError when cancelled; the usual check after every suspension point.
    void throwIfCancelled() const;
    CancellationState* state() const { return m_state.get(); }

private:
    std::shared_ptr<CancellationState> m_state;
};

}  // namespace vesk
