#include "companion/reminders/ReminderPresenter.h"

namespace vesk {

namespace {

class NoPresenter final : public ReminderPresenter {
public:
    QCoro::Task<> present(NotificationRequest) override { co_return; }
};

}  // namespace

ReminderPresenter& ReminderPresenter::none()
{
    static NoPresenter instance;
    return instance;
}

}  // namespace vesk
