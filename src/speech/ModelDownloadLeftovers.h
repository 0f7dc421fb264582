#pragma once

#include "speech/ModelCompleteness.h"

#include <QString>
#include <optional>

namespace vesk {

// What speech-model downloads cut short (a crash, a kill) left beside the models: their hidden staging folders and
// the copies an install set aside (ModelDownloadLayout). A staging folder no download works in any more is put to
// use when it holds a complete arranged copy and the model is not in place, and goes in every case; a set-aside
// copy goes once a complete model is in place, and is put back where the model is missing and nothing else can
// take its place. Folders a download still works in, in this process or another, are left alone (FolderLock).
class ModelDownloadLeftovers {
public:
    explicit ModelDownloadLeftovers(ModelCompleteness complete) : m_complete(std::move(complete)) {}

    // Mends the leftovers of `variant` below the speech-model repository folder; `knownDamaged`: the model in place
    // is known to be damaged, whatever its files look like. Returns the folder a copy was put in, if any.
    std::optional<QString> tidy(const QString& variant, bool knownDamaged) const;

    // A complete arranged copy of `variant` in a staging folder below `repositoryFolder` (newest first), for a
    // caller that knows no download works there any more.
    static std::optional<QString> completeArrangedCopy(const QString& repositoryFolder, const QString& variant,
                                                       const ModelCompleteness& complete);

private:
    ModelCompleteness m_complete;
};

}  // namespace vesk
