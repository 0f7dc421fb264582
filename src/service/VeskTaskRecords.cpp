#include "service/VeskTaskRecords.h"

namespace vesk {

QJsonObject VeskCreateTaskPayload::toJsonObject() const
{
    VeskJsonWriter json;
    json.set("title", title);
    json.set("account_id", account_id);
    json.setOptional("due_date", due_date);
    json.setOptional("priority", priority);
    json.setOptional("notes", notes);
    json.setOptional("client_id", client_id);
    return json.object();
}

VeskCreateTaskResponse VeskCreateTaskResponse::read(const VeskJsonReader& json)
{
    return {json.string("id"), json.string("account_id"), json.optionalString("detail_path")};
}

}  // namespace vesk
