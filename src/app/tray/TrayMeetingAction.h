#pragma once

#include "app/tray/MenuBarServices.h"

namespace vesk {

class TranscriptionSession;

// What the meeting control does wherever the tray offers it (the popover's tile, the icon's context menu): stops
// a recording meeting, brings a paused one up in the main window's meeting section, else starts one.
void runTrayMeetingAction(TranscriptionSession& session, const MenuBarServices& services);

}  // namespace vesk
