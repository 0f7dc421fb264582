#pragma once

#include "core/Error.h"

#include <exception>

namespace vesk {

// The engine's own failures; the recogniser's errors pass through unchanged.
class WhisperTranscriptionError : public Error {
public:
    enum Case { notLoaded, modelNotInstalled };

    explicit WhisperTranscriptionError(Case which);
    Case which() const { return m_case; }
    bool operator==(const WhisperTranscriptionError& other) const { return m_case == other.m_case; }

    static QString descriptionOf(Case which);

private:
    Case m_case;
};

// The sentence a user sees for any error the engines pass on: a vesk::Error's description, else the exception's
// own text.
QString describeError(const std::exception_ptr& error);

}  // namespace vesk
