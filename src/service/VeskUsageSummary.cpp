#include "service/VeskUsageSummary.h"

namespace vesk {

VeskUsageSummary::Limits VeskUsageSummary::Limits::read(const VeskJsonReader& json)
{
    return {json.integer("max_duration_seconds_per_month")};
}

VeskUsageSummary::Remaining VeskUsageSummary::Remaining::read(const VeskJsonReader& json)
{
    return {json.integer("duration_seconds")};
}

VeskUsageSummary VeskUsageSummary::read(const VeskJsonReader& json)
{
    VeskUsageSummary usage;
    usage.tier = json.string("tier");
    usage.period = json.string("period");
    usage.duration_seconds = json.integer("duration_seconds");
    usage.limits = json.record<Limits>("limits");
    usage.remaining = json.record<Remaining>("remaining");
    return usage;
}

}  // namespace vesk
