#include "platform/linux/FfmpegTakeAudioDecoder.h"

#include "core/Error.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>

namespace vesk {

namespace {

void check(int code, const char* what)
{
    if (code >= 0)
        return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    throw Error(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(text)));
}

// Everything one decode holds, released in one place.
struct Decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    qsizetype limit = 0;
    QVector<float> samples;

    Decoding() = default;
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
    ~Decoding()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool full() const { return samples.size() >= limit; }

    void open(const QString& path)
    {
        const QByteArray file = path.toLocal8Bit();
        check(avformat_open_input(&format, file.constData(), nullptr, nullptr), "The recording could not be opened");
        check(avformat_find_stream_info(format, nullptr), "The recording could not be read");
        stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0)
            throw Error(QStringLiteral("The recording holds no sound."));
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        if (!decoder)
            throw Error(QStringLiteral("The sound of the recording cannot be decoded here."));
        codec = avcodec_alloc_context3(decoder);
        check(avcodec_parameters_to_context(codec, parameters), "The sound could not be read");
        check(avcodec_open2(codec, decoder, nullptr), "The sound decoder could not start");
    }

    void openResampler()
    {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        AVChannelLayout source{};
        if (codec->ch_layout.nb_channels > 0)
            check(av_channel_layout_copy(&source, &codec->ch_layout), "The sound's channels could not be read");
        else
            av_channel_layout_default(&source, 1);
        const int code = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, TakeAudioDecoder::sampleRate,
                                             &source, codec->sample_fmt, codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&source);
        check(code, "The sound could not be resampled");
        check(swr_init(resampler), "The sound could not be resampled");
    }

    // Appends what the resampler gives for `input` (null to flush), up to the limit.
    void resample(const AVFrame* input)
    {
        if (!resampler)
            openResampler();
        const int in = input ? input->nb_samples : 0;
        const int room = swr_get_out_samples(resampler, in);
        if (room <= 0)
            return;
        const qsizetype at = samples.size();
        samples.resize(at + room);
        auto* out = reinterpret_cast<uint8_t*>(samples.data() + at);
        const int made = swr_convert(resampler, &out, room, input ? const_cast<const uint8_t**>(input->extended_data) : nullptr, in);
        check(made, "The sound could not be resampled");
        samples.resize(std::min(at + made, limit));
    }

    void receive()
    {
        while (!full()) {
            const int code = avcodec_receive_frame(codec, frame);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return;
            check(code, "The sound could not be decoded");
            resample(frame);
            av_frame_unref(frame);
        }
    }

    void run()
    {
        while (!full() && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) {
                // A damaged packet is skipped, as a player would; the rest of the sound still counts.
                if (avcodec_send_packet(codec, packet) >= 0)
                    receive();
            }
            av_packet_unref(packet);
        }
        if (!full()) {
            avcodec_send_packet(codec, nullptr);
            receive();
        }
        if (!full() && resampler)
            resample(nullptr);
    }
};

}  // namespace

FfmpegTakeAudioDecoder::Outcome FfmpegTakeAudioDecoder::decodeNow(const QString& path, double maxSeconds)
{
    Outcome outcome;
    try {
        Decoding decoding;
        decoding.limit = qsizetype(std::floor(std::max(0.0, maxSeconds) * sampleRate));
        decoding.open(path);
        decoding.run();
        outcome.samples = std::move(decoding.samples);
    } catch (const Error& error) {
        outcome.error = error.description();
    }
    return outcome;
}

QCoro::Task<QVector<float>> FfmpegTakeAudioDecoder::decode(QString path, double maxSeconds)
{
    auto work = QtConcurrent::run([path, maxSeconds] { return decodeNow(path, maxSeconds); });
    Outcome outcome = co_await work;
    if (!outcome.error.isEmpty())
        throw Error(outcome.error);
    QVector<float> samples = std::move(outcome.samples);
    co_return samples;
}

}  // namespace vesk
