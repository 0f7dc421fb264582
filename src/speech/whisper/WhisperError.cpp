#include "speech/whisper/WhisperError.h"

namespace vesk {

WhisperModelError::WhisperModelError(const QString& description) : Error(description) {}

WhisperDownloadError::WhisperDownloadError(const QString& description) : Error(description) {}

WhisperRecognitionError::WhisperRecognitionError(const QString& description) : Error(description) {}

}  // namespace vesk
