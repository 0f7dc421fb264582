#pragma once

#include "platform/linux/X11ScreenGrabber.h"

#include <QSize>
#include <QString>
#include <memory>
#include <vector>

namespace vesk {

// How a take's file is encoded.
struct TakeEncoding {
    QSize size;                // the picture in the file
    int framesPerSecond = 15;
    bool withAudio = true;     // AAC, 48 kHz stereo
    // The x265 preset and its thread pool; 0 threads lets x265 use every core.
    QString preset = QStringLiteral("ultrafast");
    int threads = 0;
};

// Writes one take: HEVC (libx265) with a key frame every second, AAC sound, in a fragmented MPEG-4 file, so
// that a file cut short by a crash still opens up to its last fragment. One thread at a time.
class FfmpegTakeWriter {
public:
    static constexpr int audioSampleRate = 48000;
    static constexpr int audioChannels = 2;

    FfmpegTakeWriter();
    ~FfmpegTakeWriter();
    FfmpegTakeWriter(const FfmpegTakeWriter&) = delete;
    FfmpegTakeWriter& operator=(const FfmpegTakeWriter&) = delete;

    // False with `error()` filled when the file or an encoder cannot be opened.
    bool open(const QString& path, const TakeEncoding& encoding);
    // Scales and encodes one picture shown at `frameIndex` (in frames since the take began).
    bool writePicture(const GrabbedPicture& picture, qint64 frameIndex);
    // Interleaved float stereo samples, following on from the last ones.
    bool writeAudio(const float* samples, int frames);
    // Drains the encoders and closes the file.
    bool finish();
    QString error() const { return m_error; }

private:
    struct Context;
    bool fail(const QString& what, int code);
    bool encodeAudioFrames(bool flush);
    bool drain(void* codec, void* stream, bool flush);

    std::unique_ptr<Context> m_context;
    QString m_error;
};

}  // namespace vesk
