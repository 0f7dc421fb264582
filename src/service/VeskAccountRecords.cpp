#include "service/VeskAccountRecords.h"

namespace vesk {

VeskWorkspace VeskWorkspace::read(const VeskJsonReader& json)
{
    return {json.string("id"), json.string("slug"), json.string("name"), json.string("space_type")};
}

VeskClientOption VeskClientOption::read(const VeskJsonReader& json)
{
    return {json.string("id"), json.string("name"), json.optionalString("email")};
}

}  // namespace vesk
