#include "meeting/base/SessionStates.h"

namespace vesk {

QString SessionStatus::label() const
{
    switch (m_kind) {
    case Kind::error:
        return QStringLiteral("Error: ") + m_message;
    case Kind::idle:
        return QStringLiteral("Idle");
    case Kind::loadingModel:
        return QStringLiteral("Recording (preparing model)\u2026");
    case Kind::recording:
        return QStringLiteral("Recording");
    case Kind::processing:
        return QStringLiteral("Finishing transcription\u2026");
    case Kind::paused:
        return QStringLiteral("Paused");
    }
    return {};
}

}  // namespace vesk
