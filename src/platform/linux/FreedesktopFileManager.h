#pragma once

#include "platform/FileManager.h"

namespace vesk {

// The file manager through the freedesktop FileManager1 interface on the session bus, with the desktop's opener
// of folders behind it.
class FreedesktopFileManager final : public FileManager {
public:
    void showItem(const QString& path) override;
};

}  // namespace vesk
