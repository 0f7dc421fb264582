#pragma once

#include "speech/ModelCompleteness.h"

#include <QString>
#include <optional>

namespace vesk {

// The hidden folders a fetch of the meeting model works in, and what is left of them after a fetch that was cut
// short. A fetch downloads into "<models root>/.meeting-model-fetch-<ms>", locked while it runs; its complete copy
// then trades places with the model in two renames, the replaced copy waiting as ".<variant folder>.damaged" until
// the copy is in place.
// A kill between any two steps leaves the disk in one of the states `tidy` mends.
class MeetingModelFetches {
public:
    explicit MeetingModelFetches(ModelCompleteness complete) : m_complete(std::move(complete)) {}

    // A new folder for a fetch, not created yet.
    static QString newFolder();
    // Puts the complete `fresh` copy at `target`, a copy already there going only once `fresh` has taken its place;
    // outside the models root that copy is kept beside the target ("<target>.replaced-<time>") with whatever else
    // the user had put in its folder.
    // Where the two cannot trade places (another file system), the copy is used where it was fetched. Returns the
    // folder the model is now in.
    static QString putInPlace(const QString& fresh, const QString& target);

    // Mends what fetches cut short left, leaving alone the folder of the fetch under way here (`running`) and of
    // any fetch another process runs (FolderLock): a fetch folder the settings point into stays; one holding a
    // complete model (installed, or still in the download's staging), found while the meeting model is missing or its
    // files are not complete (or `knownDamaged`), has that model put in place as a finished fetch does; every other
    // goes. The replaced copy goes once a complete model is in place. Returns the folder a copy was put in, if any.
    std::optional<QString> tidy(bool knownDamaged, const std::optional<QString>& running = std::nullopt) const;

private:
    ModelCompleteness m_complete;
};

}  // namespace vesk
