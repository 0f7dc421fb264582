#pragma once

// Every record of the web service's wire format, for callers that use several families.
#include "service/VeskAccountRecords.h"
#include "service/VeskCalendarRecords.h"
#include "service/VeskDictationRecords.h"
#include "service/VeskNoteRecords.h"
#include "service/VeskSyncRecords.h"
#include "service/VeskTaskRecords.h"
#include "service/VeskTodayRecords.h"
#include "service/VeskUsageSummary.h"
#include "service/VeskVideoRecords.h"
