#include "audio/AudioCaptureError.h"

namespace vesk {

AudioCaptureError::AudioCaptureError(Kind kind) : Error(describe(kind)), m_kind(kind) {}

QString AudioCaptureError::describe(Kind kind)
{
    switch (kind) {
    case Kind::converterCreationFailed:
        return QStringLiteral("Could not create an audio converter for microphone input.");
    case Kind::invalidInputFormat:
        return QStringLiteral("The microphone input format is unavailable. Try changing your input device in System "
                              "Settings, or disconnect Bluetooth headphones.");
    case Kind::startTimedOut:
        return QStringLiteral("The microphone did not start in time. Quit apps using the mic and try again.");
    }
    return {};
}

}  // namespace vesk
