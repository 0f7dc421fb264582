#pragma once

#include "screenrecording/ScreenRecordingPhase.h"

#include <ostream>

namespace vesk {

// Phases in test failures as a reader knows them: the case and its payload.
inline void PrintTo(const ScreenRecordingPhase& phase, std::ostream* out)
{
    using Case = ScreenRecordingPhase::Case;
    switch (phase.kind()) {
    case Case::uploading:
        *out << "uploading(" << phase.fraction() << ")";
        return;
    case Case::done:
        *out << "done(" << phase.watchURL().toString().toStdString() << ", " << phase.videoID().toStdString() << ")";
        return;
    case Case::failed:
    case Case::permissionRequired:
        *out << (phase.kind() == Case::failed ? "failed(" : "permissionRequired(") << phase.message().toStdString() << ")";
        return;
    default:
        *out << "phase " << int(phase.kind());
    }
}

}  // namespace vesk
