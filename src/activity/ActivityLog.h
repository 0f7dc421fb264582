#pragma once

#include "core/Logging.h"

// The one category every part of activity tracking logs under.
VESK_DECLARE_LOG(lcActivity)
