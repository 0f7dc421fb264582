#include "service/VeskVideoRecords.h"

namespace vesk {

VeskVideoAccessResponse VeskVideoAccessResponse::read(const VeskJsonReader& json)
{
    VeskVideoAccessResponse access;
    access.account_id = json.string("account_id");
    access.video_count = json.integer("video_count");
    access.max_videos = json.optionalInteger("max_videos");
    access.can_create = json.boolean("can_create");
    access.reason = json.optionalString("reason");
    return access;
}

QJsonObject VeskVideoCreateUploadPayload::toJsonObject() const
{
    VeskJsonWriter json;
    json.set("account_id", account_id);
    json.set("title", title);
    json.setOptional("original_filename", original_filename);
    json.setOptional("duration_seconds", duration_seconds);
    json.setOptional("recorded_at", recorded_at);
    return json.object();
}

VeskVideoCreateUploadResponse VeskVideoCreateUploadResponse::read(const VeskJsonReader& json)
{
    VeskVideoCreateUploadResponse upload;
    upload.video_id = json.string("video_id");
    upload.bunny_video_id = json.string("bunny_video_id");
    upload.upload_url = json.optionalString("upload_url");
    upload.signature = json.string("signature");
    upload.expiry = json.integer("expiry");
    upload.tus_endpoint = json.string("tus_endpoint");
    upload.library_id = json.string("library_id");
    upload.cdn_hostname = json.optionalString("cdn_hostname");
    return upload;
}

VeskMasterUploadResponse VeskMasterUploadResponse::read(const VeskJsonReader& json)
{
    // The order of the reads decides which key a failure names; the camelCase signed URL wins over the older
    // snake_case one, which is required only when the first is missing or null.
    VeskMasterUploadResponse master;
    master.ok = json.optionalBoolean("ok");
    master.path = json.string("path");
    master.token = json.optionalString("token");
    master.bucket = json.optionalString("bucket");
    master.micSignedUrl = json.optionalString("micSignedUrl");
    master.systemSignedUrl = json.optionalString("systemSignedUrl");
    const std::optional<QString> camel = json.optionalString("signedUrl");
    master.signedUrl = camel ? *camel : json.string("signed_url");
    return master;
}

VeskVideoCompleteResponse VeskVideoCompleteResponse::read(const VeskJsonReader& json)
{
    VeskVideoCompleteResponse complete;
    complete.video_id = json.string("video_id");
    complete.status = json.string("status");
    complete.public_share_enabled = json.boolean("public_share_enabled");
    complete.watch_url = json.string("watch_url");
    complete.embed_ready = json.boolean("embed_ready");
    return complete;
}

}  // namespace vesk
