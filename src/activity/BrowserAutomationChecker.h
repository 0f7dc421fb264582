#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace vesk {

// Which running browsers accept automation. The check runs its waits away from the GUI thread.
class BrowserAutomationChecker {
public:
    struct UnavailableBrowser {
        QString name;
        QString error;
        bool operator==(const UnavailableBrowser&) const = default;
    };
    struct Status {
        QStringList availableBrowsers;
        QList<UnavailableBrowser> unavailableBrowsers;
        bool operator==(const Status&) const = default;
    };

    virtual ~BrowserAutomationChecker() = default;
    virtual QCoro::Task<Status> status() = 0;
};

}  // namespace vesk
