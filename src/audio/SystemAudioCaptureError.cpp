#include "audio/SystemAudioCaptureError.h"

#include "core/LinuxWording.h"

namespace vesk {

namespace {

QString withStatus(const char* sentenceStart, int status)
{
    return QStringLiteral("%1 (status %2).").arg(QLatin1String(sentenceStart)).arg(status);
}

bool carriesStatus(SystemAudioCaptureError::Kind kind)
{
    using Kind = SystemAudioCaptureError::Kind;
    return kind != Kind::screenCapturePermissionRequired && kind != Kind::tapFormatUnavailable &&
           kind != Kind::converterCreationFailed;
}

}  // namespace

SystemAudioCaptureError::SystemAudioCaptureError(Kind kind, int status)
    : Error(describe(kind, status)), m_kind(kind), m_status(carriesStatus(kind) ? std::optional(status) : std::nullopt)
{
}

QString SystemAudioCaptureError::describe(Kind kind, int status)
{
    switch (kind) {
    case Kind::tapCreationFailed:
        return withStatus("Could not create the system-audio tap", status);
    case Kind::defaultOutputUnavailable:
        return withStatus("Could not read the default output device", status);
    case Kind::deviceUIDUnavailable:
        return withStatus("Could not read the output device UID", status);
    case Kind::aggregateDeviceCreationFailed:
        return withStatus("Could not create the aggregate capture device", status);
    case Kind::ioProcCreationFailed:
        return withStatus("Could not create the system-audio IO callback", status);
    case Kind::deviceStartFailed:
        return withStatus("Could not start the system-audio device", status);
    case Kind::screenCapturePermissionRequired:
        return LinuxWording::apply(
            QStringLiteral("Allow \u201cVesk Assistant\u201d under System Settings \u2192 Privacy & Security \u2192 "
                           "Screen & System Audio Recording, then quit and reopen the app."));
    case Kind::tapFormatUnavailable:
        return QStringLiteral("Could not read the system-audio tap format.");
    case Kind::converterCreationFailed:
        return QStringLiteral("Could not create an audio converter for system audio.");
    }
    return {};
}

}  // namespace vesk
