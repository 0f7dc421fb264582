#pragma once

#include <QString>
#include <optional>

namespace vesk {

// What a media file holds, as far as a take needs to know.
struct MediaFileInfo {
    double durationSeconds = 0.0;
    int videoTracks = 0;
    int audioTracks = 0;
    QString videoCodec;  // the codec's short name ("hevc"), empty without video
    QString audioCodec;  // ("aac"), empty without audio
};

// Opens media files to read their tracks and length. Thread-safe; reads only.
class MediaFileProbe {
public:
    virtual ~MediaFileProbe() = default;
    // None when the file does not open as a media file.
    virtual std::optional<MediaFileInfo> inspect(const QString& path) const = 0;
};

}  // namespace vesk
