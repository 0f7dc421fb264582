#pragma once

#include "service/VeskJson.h"

#include <QString>
#include <optional>

namespace vesk {

// Whether the workspace may create another video.
struct VeskVideoAccessResponse {
    QString account_id;
    qint64 video_count = 0;
    std::optional<qint64> max_videos;
    bool can_create = false;
    std::optional<QString> reason;

    static VeskVideoAccessResponse read(const VeskJsonReader& json);
};

// The request for a new video upload.
struct VeskVideoCreateUploadPayload {
    QString account_id;
    QString title;
    std::optional<QString> original_filename;
    std::optional<qint64> duration_seconds;
    std::optional<QString> recorded_at;

    QJsonObject toJsonObject() const;
};

// Where and how to upload a new video to the video host.
struct VeskVideoCreateUploadResponse {
    QString video_id;        // the service's video
    QString bunny_video_id;  // the video host's video
    std::optional<QString> upload_url;
    QString signature;
    qint64 expiry = 0;
    QString tus_endpoint;
    QString library_id;
    std::optional<QString> cdn_hostname;

    static VeskVideoCreateUploadResponse read(const VeskJsonReader& json);
};

// Where to put the master video and its two audio tracks. This answer alone uses camelCase keys, and its signed
// URL may come under either of two keys.
struct VeskMasterUploadResponse {
    std::optional<bool> ok;
    QString path;
    QString signedUrl;
    std::optional<QString> token;
    std::optional<QString> bucket;
    std::optional<QString> micSignedUrl;
    std::optional<QString> systemSignedUrl;

    static VeskMasterUploadResponse read(const VeskJsonReader& json);
};

struct VeskVideoCompleteResponse {
    QString video_id;
    QString status;
    bool public_share_enabled = false;
    QString watch_url;
    bool embed_ready = false;

    static VeskVideoCompleteResponse read(const VeskJsonReader& json);
};

}  // namespace vesk
