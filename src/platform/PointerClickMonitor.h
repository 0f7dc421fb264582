#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

namespace vesk {

// Listens to the mouse buttons of the whole desktop (left, middle, right; not the wheel) without taking any click
// away from the application under the pointer. Clicks arrive on the GUI thread with the pointer's place on the
// virtual desktop in pixels, origin at its top left.
class PointerClickMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Empty when the monitor can work here.
    virtual QString unavailableReason() const = 0;
    // False when the listening could not be installed; the capture then runs without clicks.
    virtual bool start() = 0;
    virtual void stop() = 0;

signals:
    void clicked(QPoint globalPosition);
};

}  // namespace vesk
