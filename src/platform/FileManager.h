#pragma once

#include <QString>

namespace vesk::FileManager {

// Shows the file at `path` selected in the desktop's file manager, or opens its folder when no file manager
// answers. Returns at once; the answer is awaited on the event loop.
void showItem(const QString& path);

}  // namespace vesk::FileManager
