#pragma once

class QLayout;

namespace vesk {

// Empties a layout for a rebuild. Its widgets are detached at once and deleted once control returns to the event
// loop, because the rebuild may run inside a signal of one of them (a button's click that changed the session).
void clearLayout(QLayout* layout);

}  // namespace vesk
