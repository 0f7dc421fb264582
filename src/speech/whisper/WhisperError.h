#pragma once

#include "core/Error.h"
#include "platform/ModelFilesDamagedError.h"

#include <functional>
#include <stop_token>

namespace vesk {

// A model folder that cannot be used: a missing file or tensor, a wrong shape, a truncated or malformed file.
// The description names the file so that a user (or a bug report) can tell which part of the download is bad.
class WhisperModelError : public ModelFilesDamagedError {
public:
    explicit WhisperModelError(const QString& description);
};

// A model download that could not finish; nothing of it was installed.
class WhisperDownloadError : public Error {
public:
    explicit WhisperDownloadError(const QString& description);
};

// A transcription that cannot run with the options it was given (for instance a language the model lacks).
class WhisperRecognitionError : public Error {
public:
    explicit WhisperRecognitionError(const QString& description);
};

// A transcription given up by its caller (RecognitionOptions::stop) before its result was computed.
class WhisperRecognitionAbandoned : public Error {
public:
    WhisperRecognitionAbandoned();
    // Throws when a stop was requested on `stop`.
    static void throwIf(const std::stop_token& stop);

    // Called on the asking thread before each question is answered, so that a measurement or a test can count the
    // questions and request the stop at a chosen one. None by default; set it only while no transcription runs.
    using QuestionHook = std::function<void()>;
    static void setQuestionHook(QuestionHook hook);
};

}  // namespace vesk
