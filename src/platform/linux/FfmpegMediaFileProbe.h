#pragma once

#include "platform/MediaFileProbe.h"

namespace vesk {

// Reads a media file's tracks and length with the FFmpeg libraries.
class FfmpegMediaFileProbe final : public MediaFileProbe {
public:
    std::optional<MediaFileInfo> inspect(const QString& path) const override;
};

}  // namespace vesk
