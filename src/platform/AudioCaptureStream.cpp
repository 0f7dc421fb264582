#include "platform/AudioCaptureStream.h"

namespace vesk {

int AudioStreamFormat::bytesPerSample() const
{
    switch (encoding) {
    case AudioSampleEncoding::int16:
        return 2;
    case AudioSampleEncoding::float32:
        return 4;
    case AudioSampleEncoding::other:
        break;
    }
    return 0;
}

bool AudioStreamFormat::sameLayoutAs(const AudioStreamFormat& other) const
{
    return sampleRate == other.sampleRate && channels == other.channels && encoding == other.encoding;
}

qint64 AudioInputBuffer::frameCount() const
{
    const int frameBytes = format.bytesPerSample() * format.channels;
    return frameBytes > 0 ? bytes.size() / frameBytes : 0;
}

AudioStreamError::AudioStreamError(const QString& what, int status)
    : Error(QStringLiteral("%1 (status %2).").arg(what).arg(status)), m_status(status)
{
}

}  // namespace vesk
