#include "app/ports/SpeakerModelAdapter.h"

#include "speech/speakers/SpeakerDiarizationService.h"

namespace vesk {

bool SpeakerModelAdapter::isSpeakerModelInstalled() const
{
    return SpeakerDiarizationService::isSpeakerModelInstalled();
}

QCoro::Task<> SpeakerModelAdapter::prepareModel(DownloadProgress progress)
{
    co_await SpeakerDiarizationService::shared().prepareModel(std::move(progress));
}

QCoro::Task<> SpeakerModelAdapter::loadedPipeline()
{
    co_await SpeakerDiarizationService::shared().loadedPipeline();
}

}  // namespace vesk
