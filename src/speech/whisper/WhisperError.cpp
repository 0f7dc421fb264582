#include "speech/whisper/WhisperError.h"

namespace vesk {

WhisperModelError::WhisperModelError(const QString& description) : Error(description) {}

WhisperDownloadError::WhisperDownloadError(const QString& description) : Error(description) {}

WhisperRecognitionError::WhisperRecognitionError(const QString& description) : Error(description) {}

WhisperRecognitionAbandoned::WhisperRecognitionAbandoned()
    : Error(QStringLiteral("The transcription was abandoned."))
{
}

void WhisperRecognitionAbandoned::throwIf(const std::function<bool()>& abandoned)
{
    if (abandoned && abandoned())
        throw WhisperRecognitionAbandoned();
}

}  // namespace vesk
