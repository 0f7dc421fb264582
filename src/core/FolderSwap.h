#pragma once

#include <QString>

namespace vesk::FolderSwap {

enum class Outcome {
    installed,
    targetKept,    // the folder at the target could not be moved aside; nothing changed
    notInstalled,  // the fresh folder could not be moved; the target is as it was
};

// Puts the folder `fresh` at `target` by renames alone, so that a kill at any moment leaves a whole copy at one of
// the two names: a folder already at `target` is first renamed to `aside`, and removed only once `fresh` has taken
// its place (renamed back when it cannot).
//
// A caller that marks the moment between the two renames (a test stops the program there) passes a plain function:
// it holds no state of its own and so can neither keep an owner alive nor call back into one.
using BetweenRenames = void (*)();
Outcome install(const QString& fresh, const QString& target, const QString& aside,
                BetweenRenames betweenRenames = nullptr);

}  // namespace vesk::FolderSwap
