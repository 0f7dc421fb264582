#pragma once

#include <QCoroTask>
#include <QString>
#include <QVector>

namespace vesk {

// Reads the sound of a recorded take as the recogniser takes it: 16 kHz mono samples in −1…1. Runs its work off
// the GUI thread; the returned task resumes on the thread that awaited it.
class TakeAudioDecoder {
public:
    static constexpr int sampleRate = 16000;

    virtual ~TakeAudioDecoder() = default;

    // The first `maxSeconds` of the take's first sound track, mixed down and resampled. Throws Error when the
    // file does not open or holds no sound.
    virtual QCoro::Task<QVector<float>> decode(QString path, double maxSeconds) = 0;
};

}  // namespace vesk
