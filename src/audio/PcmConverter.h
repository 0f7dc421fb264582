#pragma once

#include "platform/AudioCaptureStream.h"

#include <QByteArray>
#include <optional>

namespace vesk {

// Turns one captured buffer into the program's PCM: 16 kHz, one channel, signed 16-bit little-endian samples.
// Several channels are reduced to the first one (channel mapping, not a mix-down). Changing the sample rate is the
// audio server's job: the capture streams ask it for 16 kHz, so a converter exists only for 16 kHz input.
class PcmConverter {
public:
    static constexpr double targetSampleRate = 16000.0;
    static AudioStreamFormat targetFormat();

    // None when no conversion from `input` to the target exists.
    static std::optional<PcmConverter> create(const AudioStreamFormat& input);

    // Room for the output of `frames` input frames: ceil(16,000 / rate x frames) + 1. None when the result is
    // not finite or does not fit 32 bits.
    static std::optional<qint64> outputCapacity(double inputSampleRate, qint64 frames);

    const AudioStreamFormat& inputFormat() const { return m_input; }

    // The converted samples as bytes; none when the buffer cannot be converted (it is then dropped) and empty when
    // it held no frames.
    std::optional<QByteArray> convert(const AudioInputBuffer& buffer) const;

private:
    explicit PcmConverter(AudioStreamFormat input) : m_input(input) {}

    AudioStreamFormat m_input;
};

}  // namespace vesk
