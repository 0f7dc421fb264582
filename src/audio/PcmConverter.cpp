#include "audio/PcmConverter.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk {

namespace {
constexpr qint64 capacityLimit = qint64(1) << 32;
}

AudioStreamFormat PcmConverter::targetFormat()
{
    AudioStreamFormat format;
    format.sampleRate = targetSampleRate;
    format.channels = 1;
    format.encoding = AudioSampleEncoding::int16;
    format.interleaved = true;
    return format;
}

std::optional<PcmConverter> PcmConverter::create(const AudioStreamFormat& input)
{
    if (!input.isUsable() || input.sampleRate != targetSampleRate || input.encoding == AudioSampleEncoding::other)
        return std::nullopt;
    return PcmConverter(input);
}

std::optional<qint64> PcmConverter::outputCapacity(double inputSampleRate, qint64 frames)
{
    const double capacity = std::ceil(targetSampleRate / inputSampleRate * static_cast<double>(frames)) + 1.0;
    if (!std::isfinite(capacity) || capacity >= static_cast<double>(capacityLimit) || capacity < 0.0)
        return std::nullopt;
    return static_cast<qint64>(capacity);
}

std::optional<QByteArray> PcmConverter::convert(const AudioInputBuffer& buffer) const
{
    if (!buffer.format.sameLayoutAs(m_input))
        return std::nullopt;
    const qint64 frames = buffer.frameCount();
    const std::optional<qint64> capacity = outputCapacity(m_input.sampleRate, frames);
    if (!capacity)
        return std::nullopt;
    const qint64 outputFrames = std::min(frames, *capacity);
    QByteArray output(static_cast<qsizetype>(outputFrames * 2), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(output.data());
    const char* in = buffer.bytes.constData();
    const int frameStride = m_input.bytesPerFrame();
    for (qint64 i = 0; i < outputFrames; ++i) {
        const char* frame = in + i * frameStride;  // the first channel's sample starts the frame
        qint16 sample = 0;
        if (m_input.encoding == AudioSampleEncoding::int16) {
            sample = qFromLittleEndian<qint16>(frame);
        } else {
            const float value = qFromLittleEndian<float>(frame);
            sample = static_cast<qint16>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
        }
        qToLittleEndian<qint16>(sample, out + i * 2);
    }
    return output;
}

}  // namespace vesk
