#include "FakeSpeakerModels.h"

#include "ScriptedRecognizer.h"
#include "core/Error.h"

namespace vesk::test {

QCoro::Task<> FakeSpeakerModels::prepareModel(DownloadProgress progress)
{
    ++preparations;
    co_await nextTurn();
    for (double fraction : preparationProgress) {
        if (progress)
            progress(fraction);
    }
    if (preparationError)
        throw Error(*preparationError);
    co_await nextTurn();
    installed = true;
}

QCoro::Task<> FakeSpeakerModels::loadedPipeline()
{
    ++loads;
    co_await nextTurn();
    if (loadError)
        throw Error(*loadError);
}

}  // namespace vesk::test
