#pragma once

#include <QCoroTask>
#include <QObject>

namespace vesk {

// Switches the desktop's accessibility support on, as dictation does; true when the desktop accepted.
class AccessibilitySwitch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<bool> switchOn() = 0;
};

}  // namespace vesk
