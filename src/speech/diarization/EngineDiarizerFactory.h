#pragma once

#include "platform/SpeakerDiarizer.h"

namespace vesk {

// Creates the program's own diarization pipeline (DiarizationEngine). With `download` set it first fetches the
// model files the repository folder lacks ("<downloadBase>/models/<organisation>/<name>") from the configured
// endpoint, by default the speaker models that come with the application. It then reads the models from the
// configured folder, or else from the repository folder. Creation never runs the model files through the GUI
// thread: they are read on a thread of their own.
class EngineDiarizerFactory final : public SpeakerDiarizerFactory {
public:
    static constexpr auto kLoadThreadName = "zz.vesk.VeskAssistant.diarization.load";

    QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> create(SpeakerDiarizerConfiguration configuration,
                                                                    SpeakerModelDownloadProgress progress = {}) override;

    // The folder a download under this configuration fills.
    static QString repositoryFolder(const SpeakerDiarizerConfiguration& configuration);
};

}  // namespace vesk
