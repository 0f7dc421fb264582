#include "platform/NotificationService.h"

namespace vesk {

NotificationRequest NotificationService::withCategoryActions(NotificationRequest request) const
{
    if (!request.actions.isEmpty())
        return request;
    for (const NotificationCategory& category : m_categories) {
        if (category.identifier == request.category) {
            request.actions = category.actions;
            break;
        }
    }
    return request;
}

}  // namespace vesk
