#pragma once

#include "platform/SpeechRecognizer.h"

#include <QCoroTask>

namespace vesk {

// What the engines' warm-up and the model service need of the speaker-diarization service. The application
// hands in an adapter over the shared diarization service; tests hand in their own.
class SpeakerModelAccess {
public:
    virtual ~SpeakerModelAccess() = default;
    // True when the speaker models resolve to a folder.
    virtual bool isSpeakerModelInstalled() const = 0;
    // Downloads what is missing and loads the models; reports progress 0…1 (from any thread); throws on failure.
    virtual QCoro::Task<> prepareModel(DownloadProgress progress) = 0;
    // Loads the installed models without downloading; throws on failure.
    virtual QCoro::Task<> loadedPipeline() = 0;
};

}  // namespace vesk
