#pragma once

#include "dictation/DictationEntry.h"

#include <QList>

namespace vesk {

// One dictation as the history view shows it: the history store's entry itself. Only the entry's fields are used
// here, so the views need nothing of the store's library.
using DictationHistoryRow = DictationEntry;
using DictationHistoryRows = QList<DictationHistoryRow>;

}  // namespace vesk
