#include "speech/whisper/CompressionRatio.h"

#include <zlib.h>

#include <vector>

namespace vesk {

float compressionRatio(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return 0.0f;
    uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<Bytef> packed(packedSize);
    if (compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uLong>(bytes.size())) != Z_OK
        || packedSize == 0)
        return 0.0f;
    return static_cast<float>(bytes.size()) / static_cast<float>(packedSize);
}

}  // namespace vesk
