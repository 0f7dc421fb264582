#include "service/VeskDictationRecords.h"

namespace vesk {

QJsonObject VeskDictationPayload::toJsonObject() const
{
    VeskJsonWriter json;
    json.set("text", text);
    json.set("created_at", created_at);
    json.setOptional("account_id", account_id);
    json.set("paste_mode", paste_mode);
    return json.object();
}

VeskDictationResponse VeskDictationResponse::read(const VeskJsonReader& json)
{
    return {json.string("id"), json.string("created_at")};
}

}  // namespace vesk
