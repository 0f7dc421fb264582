#pragma once

#include "platform/TakeAudioDecoder.h"

namespace vesk {

// Decodes a take's sound with the FFmpeg libraries and resamples it with libswresample, in memory: no copy of
// the sound is written anywhere.
class FfmpegTakeAudioDecoder final : public TakeAudioDecoder {
public:
    QCoro::Task<QVector<float>> decode(QString path, double maxSeconds) override;

    struct Outcome {
        QVector<float> samples;
        QString error;  // empty on success
    };
    // The whole decode, on the calling thread.
    static Outcome decodeNow(const QString& path, double maxSeconds);
};

}  // namespace vesk
