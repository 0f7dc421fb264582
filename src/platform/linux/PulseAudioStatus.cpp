#include "platform/linux/PulseAudioSystem.h"

#include <pulse/def.h>
#include <pulse/error.h>

#include <cstdlib>

namespace vesk {

namespace {

struct StatusName {
    int code;
    const char* name;
};

// libpulse describes its error numbers but has no call that names them.
#define VESK_PA_STATUS(code) {code, #code}
constexpr StatusName kStatusNames[] = {
    VESK_PA_STATUS(PA_OK),
    VESK_PA_STATUS(PA_ERR_ACCESS),
    VESK_PA_STATUS(PA_ERR_COMMAND),
    VESK_PA_STATUS(PA_ERR_INVALID),
    VESK_PA_STATUS(PA_ERR_EXIST),
    VESK_PA_STATUS(PA_ERR_NOENTITY),
    VESK_PA_STATUS(PA_ERR_CONNECTIONREFUSED),
    VESK_PA_STATUS(PA_ERR_PROTOCOL),
    VESK_PA_STATUS(PA_ERR_TIMEOUT),
    VESK_PA_STATUS(PA_ERR_AUTHKEY),
    VESK_PA_STATUS(PA_ERR_INTERNAL),
    VESK_PA_STATUS(PA_ERR_CONNECTIONTERMINATED),
    VESK_PA_STATUS(PA_ERR_KILLED),
    VESK_PA_STATUS(PA_ERR_INVALIDSERVER),
    VESK_PA_STATUS(PA_ERR_MODINITFAILED),
    VESK_PA_STATUS(PA_ERR_BADSTATE),
    VESK_PA_STATUS(PA_ERR_NODATA),
    VESK_PA_STATUS(PA_ERR_VERSION),
    VESK_PA_STATUS(PA_ERR_TOOLARGE),
    VESK_PA_STATUS(PA_ERR_NOTSUPPORTED),
    VESK_PA_STATUS(PA_ERR_UNKNOWN),
    VESK_PA_STATUS(PA_ERR_NOEXTENSION),
    VESK_PA_STATUS(PA_ERR_OBSOLETE),
    VESK_PA_STATUS(PA_ERR_NOTIMPLEMENTED),
    VESK_PA_STATUS(PA_ERR_FORKED),
    VESK_PA_STATUS(PA_ERR_IO),
    VESK_PA_STATUS(PA_ERR_BUSY),
};
#undef VESK_PA_STATUS

}  // namespace

QString PulseAudioSystem::describeStatus(int status)
{
    // libpulse reports errors as positive numbers; some calls return them negated.
    const int code = std::abs(status);
    const char* name = nullptr;
    for (const StatusName& entry : kStatusNames) {
        if (entry.code == code)
            name = entry.name;
    }
    const char* description = name ? pa_strerror(code) : nullptr;
    return QStringLiteral("%1 (%2)").arg(QLatin1String(name ? name : "PA_ERR_?"),
                                         QString::fromUtf8(description ? description : "Unknown error code"));
}

}  // namespace vesk
