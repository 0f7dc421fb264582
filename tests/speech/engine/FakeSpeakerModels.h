#pragma once

#include "speech/SpeakerModelAccess.h"

#include <QList>
#include <QString>
#include <optional>

namespace vesk::test {

// Speaker models as the engines and the model service see them: installed or not, a preparation that reports
// the given fractions and then succeeds (counting as installed from then on) or fails, and a load that may fail.
class FakeSpeakerModels final : public SpeakerModelAccess {
public:
    bool installed = false;
    QList<double> preparationProgress{1.0};
    std::optional<QString> preparationError;
    std::optional<QString> loadError;
    int preparations = 0;
    int loads = 0;

    bool isSpeakerModelInstalled() const override { return installed; }
    QCoro::Task<> prepareModel(DownloadProgress progress) override;
    QCoro::Task<> loadedPipeline() override;
};

}  // namespace vesk::test
