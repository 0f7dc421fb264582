#pragma once

#include "core/Error.h"

#include <optional>

namespace vesk {

// Why the system-audio capture could not start; the description is the sentence the user sees. Kinds that come
// from an audio-system call carry its status.
class SystemAudioCaptureError : public Error {
public:
    enum class Kind {
        tapCreationFailed,
        defaultOutputUnavailable,
        deviceUIDUnavailable,
        aggregateDeviceCreationFailed,
        ioProcCreationFailed,
        deviceStartFailed,
        screenCapturePermissionRequired,
        tapFormatUnavailable,
        converterCreationFailed,
    };

    // `status` is used by the kinds that carry one (0 when the call succeeded but found nothing).
    explicit SystemAudioCaptureError(Kind kind, int status = 0);
    Kind kind() const { return m_kind; }
    std::optional<int> status() const { return m_status; }
    static QString describe(Kind kind, int status = 0);

private:
    Kind m_kind;
    std::optional<int> m_status;
};

}  // namespace vesk
