#pragma once

#include <QIcon>

namespace vesk {

// The program's icon, drawn in code so that it needs no installed theme.
QIcon appIcon();

}  // namespace vesk
