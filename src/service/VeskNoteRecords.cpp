#include "service/VeskNoteRecords.h"

namespace vesk {

QJsonObject VeskNotePayload::toJsonObject() const
{
    VeskJsonWriter json;
    json.set("content", content);
    json.setOptional("client_id", client_id);
    json.setOptional("project_id", project_id);
    json.set("source", source);
    json.set("created_at", created_at);
    json.setOptional("account_id", account_id);
    return json.object();
}

VeskNoteResponse VeskNoteResponse::read(const VeskJsonReader& json)
{
    return {json.string("id"), json.optionalString("detail_path")};
}

VeskRemoteNote VeskRemoteNote::read(const VeskJsonReader& json)
{
    VeskRemoteNote note;
    note.id = json.string("id");
    note.title = json.string("title");
    note.content = json.string("content");
    note.account_id = json.string("account_id");
    note.created_at = json.string("created_at");
    note.updated_at = json.string("updated_at");
    note.detail_path = json.string("detail_path");
    return note;
}

VeskNotesListResponse VeskNotesListResponse::read(const VeskJsonReader& json)
{
    return {json.list<VeskRemoteNote>("items")};
}

}  // namespace vesk
