#pragma once

#include "core/Error.h"

namespace vesk {

// Why the microphone capture could not run; the description is the sentence the user sees.
class AudioCaptureError : public Error {
public:
    enum class Kind { converterCreationFailed, invalidInputFormat, startTimedOut };

    explicit AudioCaptureError(Kind kind);
    Kind kind() const { return m_kind; }
    static QString describe(Kind kind);

private:
    Kind m_kind;
};

}  // namespace vesk
