#pragma once

#include <QString>
#include <memory>

namespace vesk {

class WhisperModel;

// The loaded models of the process, one per variant folder as its files are now: recognisers of the same folder
// (a meeting's two live streams) share one model, so that their decoding steps can read its weights together (see
// WhisperStepPairing). A model stays shared while anyone holds it; once the folder's weights or configuration
// change (a new download), the next load reads them afresh.
class SharedWhisperModels {
public:
    SharedWhisperModels() = delete;

    // The model of `variantFolder`: the one already loaded from these files, else WhisperModel::load's.
    static std::shared_ptr<const WhisperModel> load(const QString& variantFolder);

private:
    static QString stampOf(const QString& variantFolder);
};

}  // namespace vesk
