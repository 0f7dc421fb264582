#pragma once

#include <QString>
#include <functional>

namespace vesk::FolderSwap {

enum class Outcome {
    installed,
    targetKept,    // the folder at the target could not be moved aside; nothing changed
    notInstalled,  // the fresh folder could not be moved; the target is as it was
};

// Puts the folder `fresh` at `target` by renames alone, so that a kill at any moment leaves a whole copy at one of
// the two names: a folder already at `target` is first renamed to `aside`, and removed only once `fresh` has taken
// its place (renamed back when it cannot). `betweenRenames`, when given, runs after the first rename.
Outcome install(const QString& fresh, const QString& target, const QString& aside,
                const std::function<void()>& betweenRenames = {});

}  // namespace vesk::FolderSwap
