#include "DecodedTake.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdlib>

namespace vesk::test {

namespace {

CentreColour classify(const AVFrame* frame, int x, int y)
{
    const int luma = frame->data[0][y * frame->linesize[0] + x];
    const int u = frame->data[1][(y / 2) * frame->linesize[1] + x / 2];
    const int v = frame->data[2][(y / 2) * frame->linesize[2] + x / 2];
    constexpr int kHigh = 200;
    constexpr int kLow = 80;
    constexpr int kDark = 40;
    constexpr int kNeutral = 12;
    if (luma < kDark && std::abs(u - 128) < kNeutral && std::abs(v - 128) < kNeutral)
        return CentreColour::black;
    if (v > kHigh && u < 128)
        return CentreColour::red;
    if (u > kHigh && v < 160)
        return CentreColour::blue;
    if (u < kLow && v < kLow)
        return CentreColour::green;
    return CentreColour::other;
}

}  // namespace

DecodedTake decodeTake(const QString& path, const QList<QPoint>& probes)
{
    DecodedTake take;
    AVFormatContext* format = nullptr;
    const QByteArray file = path.toLocal8Bit();
    if (avformat_open_input(&format, file.constData(), nullptr, nullptr) < 0)
        return take;
    avformat_find_stream_info(format, nullptr);
    take.opened = true;
    QList<AVCodecContext*> decoders(int(format->nb_streams), nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodec* codec = avcodec_find_decoder(format->streams[i]->codecpar->codec_id);
        if (!codec)
            continue;
        decoders[int(i)] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[int(i)], format->streams[i]->codecpar);
        avcodec_open2(decoders[int(i)], codec, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double squares = 0.0;
    qint64 samples = 0;
    auto receive = [&](AVCodecContext* decoder) {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
                // A quarter in from the top left: the pointer rests at the centre of a fresh X server.
                take.pictures.append(classify(frame, frame->width / 4, frame->height / 4));
                QList<CentreColour> colours;
                for (const QPoint& probe : probes)
                    colours.append(classify(frame, probe.x(), probe.y()));
                take.probed.append(colours);
            } else if (frame->format == AV_SAMPLE_FMT_FLTP) {
                const auto* left = reinterpret_cast<const float*>(frame->data[0]);
                for (int s = 0; s < frame->nb_samples; ++s) {
                    squares += double(left[s]) * double(left[s]);
                    take.leftSound.append(left[s]);
                }
                samples += frame->nb_samples;
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        AVCodecContext* decoder = decoders.value(packet->stream_index);
        if (decoder && avcodec_send_packet(decoder, packet) == 0)
            receive(decoder);
        av_packet_unref(packet);
    }
    for (AVCodecContext* decoder : decoders) {
        if (!decoder)
            continue;
        avcodec_send_packet(decoder, nullptr);
        receive(decoder);
        avcodec_free_context(&decoder);
    }
    take.soundRms = samples ? std::sqrt(squares / double(samples)) : 0.0;
    take.soundSeconds = double(samples) / 48000.0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return take;
}

double sineAmplitude(const float* samples, qsizetype count, qsizetype stride, double frequency, double sampleRate)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / sampleRate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    qsizetype used = 0;
    for (qsizetype i = 0; i < count; i += stride, ++used) {
        const double current = double(samples[i]) + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    if (used == 0)
        return 0.0;
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / double(used);
}

}  // namespace vesk::test
