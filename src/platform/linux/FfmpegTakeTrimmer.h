#pragma once

#include "platform/TakeTrimmer.h"

namespace vesk {

// Cuts takes with the FFmpeg libraries: the packets copied where the cut allows it, else the picture encoded
// again with libx265 (a key frame every second, as the recorder writes it) and the sound copied.
class FfmpegTakeTrimmer final : public TakeTrimmer {
public:
    QCoro::Task<TrimMethod> trim(QString source, QString output, double start, double end) override;

    struct Outcome {
        TrimMethod method = TrimMethod::reencode;
        QString error;  // empty on success
    };
    // The whole cut, on the calling thread.
    static Outcome trimNow(const QString& source, const QString& output, double start, double end);
};

}  // namespace vesk
