#include "TakeMaker.h"

#include "platform/linux/FfmpegTakeWriter.h"

#include <QImage>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace vesk::test {

namespace {

// The sound at the writer's rate and channels, by linear interpolation.
std::vector<float> stereoAtWriterRate(const TakeContent& content)
{
    const int rate = FfmpegTakeWriter::audioSampleRate;
    const qsizetype frames = qsizetype(std::llround(content.seconds * rate));
    std::vector<float> out(size_t(frames) * FfmpegTakeWriter::audioChannels, 0.0f);
    for (qsizetype i = 0; i < frames; ++i) {
        const double at = double(i) * content.soundRate / rate;
        const qsizetype j = qsizetype(at);
        if (j + 1 >= content.sound.size())
            break;
        const double part = at - double(j);
        const float value = float(((1.0 - part) * content.sound[j] + part * content.sound[j + 1]) / 32768.0);
        for (int c = 0; c < FfmpegTakeWriter::audioChannels; ++c)
            out[size_t(i) * FfmpegTakeWriter::audioChannels + c] = value;
    }
    return out;
}

}  // namespace

QString writeTake(const QString& path, const TakeContent& content)
{
    FfmpegTakeWriter writer;
    TakeEncoding encoding;
    encoding.size = content.size;
    encoding.framesPerSecond = content.framesPerSecond;
    encoding.threads = 2;
    if (!writer.open(path, encoding)) {
        ADD_FAILURE() << "the take could not be opened: " << writer.error().toStdString();
        return {};
    }
    const std::vector<float> sound = stereoAtWriterRate(content);
    const qsizetype soundFrames = qsizetype(sound.size() / FfmpegTakeWriter::audioChannels);
    const qint64 pictures = qint64(std::llround(content.seconds * content.framesPerSecond));
    QImage image(content.size, QImage::Format_ARGB32);
    qsizetype written = 0;
    for (qint64 frame = 0; frame < pictures; ++frame) {
        const double at = double(frame) / content.framesPerSecond;
        const qsizetype until = std::min(soundFrames, qsizetype(std::llround((at + 1.0 / content.framesPerSecond)
                                                                              * FfmpegTakeWriter::audioSampleRate)));
        if (until > written) {
            if (!writer.writeAudio(sound.data() + written * FfmpegTakeWriter::audioChannels, int(until - written))) {
                ADD_FAILURE() << "the take's sound could not be written: " << writer.error().toStdString();
                return {};
            }
            written = until;
        }
        image.fill(content.colourAt(at));
        const GrabbedPicture picture{image.constBits(), image.width(), image.height(), int(image.bytesPerLine())};
        if (!writer.writePicture(picture, frame)) {
            ADD_FAILURE() << "a picture could not be written: " << writer.error().toStdString();
            return {};
        }
    }
    if (!writer.finish()) {
        ADD_FAILURE() << "the take could not be finished: " << writer.error().toStdString();
        return {};
    }
    return path;
}

}  // namespace vesk::test
