#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace vesk::test {

// Watches the GUI thread through a fast timer: a blocked GUI thread shows as a long gap between two ticks. What
// the tests guard against is a wait held on the GUI thread for a whole time-out (three seconds or more: a keyring,
// a sound server, a desktop that does not answer), so the allowed gap stays well under that, yet far above what a
// loaded machine's scheduler and an instrumented build cause.
class GuiHeartbeat {
public:
    static constexpr qint64 longestAllowedGapMs = 1500;

    GuiHeartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGap = std::max(m_longestGap, m_sinceTick.restart());
        });
        m_timer.start(20);
        m_clock.start();
        m_sinceTick.start();
    }
    bool keptBeating() const { return longestGapMs() < longestAllowedGapMs; }
    qint64 longestGapMs() const { return std::max(m_longestGap, m_sinceTick.elapsed()); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGap = 0;
};

}  // namespace vesk::test
