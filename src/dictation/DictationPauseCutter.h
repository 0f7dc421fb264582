#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <optional>

namespace vesk {

// Finds where a take in progress may be cut so that what lies before the cut can be recognised while the user
// still speaks: in a pause long enough that no word straddles it. The take arrives as 16 kHz mono 16-bit PCM in
// pieces of any size; it is judged in frames of 100 ms by their energy, as the live path's gate judges them.
class DictationPauseCutter {
public:
    static constexpr int frameSamples = 1600;           // 100 ms
    static constexpr int pauseFrames = 6;               // a silence of 0.6 s is a pause between words
    static constexpr int cutFramesIntoPause = 3;        // the cut lies 0.3 s into the pause, silence on both sides
    static constexpr int minimumStretchFrames = 20;     // a stretch carries at least 2 s before its pause

    DictationPauseCutter();

    // Appends recorded PCM; a trailing odd byte waits for the next piece.
    void append(const QByteArray& pcm);
    // The latest sample at which the take may be cut, after `from` (the previous cut, or 0): inside a pause of at
    // least `pauseFrames` that follows voice and at least `minimumStretchFrames` from `from`. Nothing when the
    // audio since `from` holds no such pause yet.
    std::optional<qsizetype> cutAfter(qsizetype from) const;
    // Whether any frame of `pcm` carries voice: audio with none is not worth recognising on its own.
    static bool carriesVoice(const QByteArray& pcm);

private:
    static bool isVoiceFrame(const qint16* samples, qsizetype count);

    QList<bool> m_voice;  // one flag per whole frame received
    QByteArray m_partial;  // the bytes of the frame still being received
};

}  // namespace vesk
