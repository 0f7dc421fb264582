#include "speech/whisper/WhisperError.h"

namespace vesk {

WhisperModelError::WhisperModelError(const QString& description) : ModelFilesDamagedError(description) {}

WhisperDownloadError::WhisperDownloadError(const QString& description) : Error(description) {}

WhisperRecognitionError::WhisperRecognitionError(const QString& description) : Error(description) {}

WhisperRecognitionAbandoned::WhisperRecognitionAbandoned()
    : Error(QStringLiteral("The transcription was abandoned."))
{
}

namespace {

WhisperRecognitionAbandoned::QuestionHook& questionHook()
{
    static WhisperRecognitionAbandoned::QuestionHook hook;
    return hook;
}

}  // namespace

void WhisperRecognitionAbandoned::setQuestionHook(QuestionHook hook)
{
    questionHook() = std::move(hook);
}

void WhisperRecognitionAbandoned::throwIf(const std::stop_token& stop)
{
    if (const QuestionHook& hook = questionHook())
        hook();
    if (stop.stop_requested())
        throw WhisperRecognitionAbandoned();
}

}  // namespace vesk
