#pragma once

#include <QObject>

namespace vesk {

// A one-signal object that several sources (a timer, a cancellation, a finished task) can fire, so that a
// coroutine can await "whichever comes first" with one qCoro() call.
class Wakeup : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void fire() { emit fired(); }

signals:
    void fired();
};

}  // namespace vesk
