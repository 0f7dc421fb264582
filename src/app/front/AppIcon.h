#pragma once

#include <QIcon>

namespace vesk {

// The program's icon: the icon file shipped with it, else the theme's icon of that name.
QIcon appIcon();

}  // namespace vesk
