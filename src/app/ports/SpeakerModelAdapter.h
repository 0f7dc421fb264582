#pragma once

#include "speech/SpeakerModelAccess.h"

namespace vesk {

// Gives the engines' warm-up and the model service the shared diarization service's model operations.
class SpeakerModelAdapter final : public SpeakerModelAccess {
public:
    bool isSpeakerModelInstalled() const override;
    QCoro::Task<> prepareModel(DownloadProgress progress) override;
    QCoro::Task<> loadedPipeline() override;
};

}  // namespace vesk
