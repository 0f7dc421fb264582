#pragma once

#include <QObject>

namespace vesk {

// A one-signal object that several sources (a timer, a cancellation, a finished task) can fire, so that a
// coroutine can await "whichever comes first" with one qCoro() call. It fires once: a signal await resumes
// through a queued call, and a second emission queued before that call runs would resume the coroutine twice.
class Wakeup : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void fire()
    {
        if (m_hasFired)
            return;
        m_hasFired = true;
        emit fired();
    }
    bool hasFired() const { return m_hasFired; }

signals:
    void fired();

private:
    bool m_hasFired = false;
};

}  // namespace vesk
