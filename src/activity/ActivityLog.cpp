#include "activity/ActivityLog.h"

VESK_DEFINE_LOG(lcActivity, "ActivityTracking")
