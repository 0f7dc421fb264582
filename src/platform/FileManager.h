#pragma once

#include <QString>

namespace vesk {

// The desktop's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;

    // Shows the file at `path` selected in the desktop's file manager, or opens its folder when no file manager
    // answers. Returns at once; the answer is awaited on the event loop.
    virtual void showItem(const QString& path) = 0;
};

}  // namespace vesk
