#pragma once

#include "dictation/DictationPanels.h"

namespace vesk {

// What the listening pill says a dictation is doing: the mode the dictation service asks its panels for.
using ListeningIndicatorMode = DictationIndicatorMode;

}  // namespace vesk
