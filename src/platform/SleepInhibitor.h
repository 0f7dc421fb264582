#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

namespace vesk {

// A span during which the computer should not fall asleep for being idle. The span lasts as long as the handle:
// destroying it (or calling release) ends it, so every exit path of the holder ends the span.
class SleepInhibition {
public:
    virtual ~SleepInhibition() = default;
    virtual void release() = 0;
};

// Begins sleep inhibitions. An inhibitor that cannot reach the system's power manager answers none: the program
// goes on without keeping the computer awake.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    virtual QCoro::Task<std::unique_ptr<SleepInhibition>> inhibitIdleSleep(QString reason) = 0;
};

}  // namespace vesk
