#pragma once

#include "speech/whisper/SafeTensorsFile.h"

#include <QString>
#include <memory>

namespace vesk {

// The float16 form of a checkpoint's float32 (or bfloat16) matrices, kept in a file beside the checkpoint, so that
// they are narrowed once (when the model is installed, or at the first load of a model without a cache) and every
// load maps the result. The file records the size, modification time, change time, inode and header digest of the
// checkpoint it was made from; one that does not
// match the checkpoint as it is now, or that is not whole, is written afresh. It lives in the model's own folder,
// so whatever removes or replaces the model removes it too.
class HalfWeightsCache {
public:
    static QString pathFor(const QString& sourcePath);
    // Whether the cache holds a tensor: every float32 or bfloat16 tensor of two or more dimensions, which are the
    // matrices and embeddings the model keeps in float16 (biases and norms stay float32, read from the checkpoint).
    static bool holds(const TensorInfo& info);
    // The cache of `source`, mapped: opened when it matches the checkpoint, written first when it is missing or
    // does not. Null when the checkpoint has nothing to narrow, or when no cache can be written beside it (a
    // read-only folder, a full disk): the caller then narrows in memory, as a load without a cache does.
    static std::unique_ptr<SafeTensorsFile> open(SafeTensorsFile& source);

private:
    static QHash<QString, QString> sourceStamp(const SafeTensorsFile& source);
    static bool matches(const SafeTensorsFile& cache, const SafeTensorsFile& source);
    static bool write(SafeTensorsFile& source, const QString& path);
};

}  // namespace vesk
