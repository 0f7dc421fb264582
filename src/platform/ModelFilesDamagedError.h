#pragma once

#include "core/Error.h"

namespace vesk {

// A model whose folder is there but whose files cannot be used: one is truncated, unreadable, malformed or missing
// from the folder. Fetching the model again mends it, which is why the views offer that for this failure alone; a
// load that failed for another cause (memory, a busy device) is not helped by a download.
class ModelFilesDamagedError : public Error {
public:
    using Error::Error;
};

}  // namespace vesk
