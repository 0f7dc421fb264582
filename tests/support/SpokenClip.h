#pragma once

#include <QList>
#include <QString>
#include <QVector>
#include <optional>

namespace vesk::test {

// How a voice reaches the listener: as spoken, through a dull line (high frequencies damped) or a thin one
// (low frequencies damped).
enum class Line { direct, dull, thin };

struct ClipVoice {
    QString text;
    QString voice;  // espeak-ng voice, e.g. "en+m3"
    int pitch;      // 0…99
    Line line;
};

// A clip spoken by espeak-ng into "<folder>/<name>.wav" (through its line), and the 16 kHz samples the
// recogniser hears of it.
struct SpokenClip {
    QString path;
    QVector<float> samples;
};
// None with `error` set when espeak-ng failed or a file could not be read or written.
std::optional<SpokenClip> speakClip(const QString& folder, const QString& name, const ClipVoice& voice, QString& error);
// The 16 kHz samples of a 16-bit mono WAV file; none when it cannot be read.
std::optional<QVector<float>> clipSamples(const QString& wavPath);

// 16-bit samples at `rate` as 16 kHz samples in -1...1, as the recognisers take them from the audio server: what
// lies above 8 kHz filtered out, then linear interpolation.
QVector<float> resampledTo16k(const QList<qint16>& samples, int rate);

}  // namespace vesk::test
