#include "service/VeskSyncRecords.h"

namespace vesk {

QJsonObject VeskSyncSegment::toJsonObject() const
{
    VeskJsonWriter json;
    json.set("speaker", speaker);
    json.set("text", text);
    json.setOptional("start_ms", start_ms);
    return json.object();
}

QJsonObject VeskSyncPayload::toJsonObject() const
{
    VeskJsonWriter json;
    json.set("content", content);
    json.setOptional("title", title);
    json.setOptional("recorded_at", recorded_at);
    json.setOptional("duration_seconds", duration_seconds);
    json.setOptional("meeting_date", meeting_date);
    json.setOptional("client_id", client_id);
    json.setOptional("deal_id", deal_id);
    json.setOptional("account_id", account_id);
    if (segments)
        json.set("segments", VeskJsonWriter::list(*segments));
    return json.object();
}

VeskSyncResponse VeskSyncResponse::read(const VeskJsonReader& json)
{
    VeskSyncResponse response;
    response.id = json.string("id");
    response.account_id = json.string("account_id");
    response.created_at = json.string("created_at");
    response.detail_path = json.optionalString("detail_path");
    return response;
}

}  // namespace vesk
