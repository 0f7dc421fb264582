#pragma once

#include "platform/NotificationService.h"

#include <QCoroTask>

namespace vesk {

// Shows a reminder that fell due: the application delegate decides between the desktop's notification and the
// toast (when the program is in front). The null object shows nothing.
class ReminderPresenter {
public:
    virtual ~ReminderPresenter() = default;
    virtual QCoro::Task<> present(NotificationRequest request) = 0;
    static ReminderPresenter& none();
};

}  // namespace vesk
