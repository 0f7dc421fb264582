#include "app/AppNotifications.h"

namespace vesk {

AppNotifications& AppNotifications::shared()
{
    static AppNotifications* centre = new AppNotifications();
    return *centre;
}

}  // namespace vesk
