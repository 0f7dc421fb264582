#pragma once

// libatspi pulls in GLib, whose structures have members named like Qt's keyword macros.
#pragma push_macro("signals")
#pragma push_macro("slots")
#undef signals
#undef slots
#include <atspi/atspi.h>
#pragma pop_macro("slots")
#pragma pop_macro("signals")
