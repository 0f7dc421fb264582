#include "platform/linux/FfmpegTakeTrimmer.h"

#include "core/Error.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <limits>
#include <vector>

namespace vesk {

namespace {

constexpr int kFallbackFramesPerSecond = 15;
// A re-encoded cut keeps the recorder's key-frame spacing, so that it can itself be cut cleanly.
constexpr int kKeyFrameSeconds = 1;
// Off the capture's real-time path there is time for a better preset than the recorder's.
constexpr auto kReencodePreset = "veryfast";

QString failure(const QString& what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(text));
}

void check(int code, const char* what)
{
    if (code < 0)
        throw Error(failure(QString::fromLatin1(what), code));
}

double seconds(int64_t timestamp, AVRational base)
{
    return timestamp == AV_NOPTS_VALUE ? std::numeric_limits<double>::quiet_NaN() : double(timestamp) * av_q2d(base);
}

struct Input {
    AVFormatContext* format = nullptr;
    explicit Input(const QString& path)
    {
        const QByteArray file = path.toLocal8Bit();
        check(avformat_open_input(&format, file.constData(), nullptr, nullptr), "The recording could not be opened");
        check(avformat_find_stream_info(format, nullptr), "The recording could not be read");
    }
    ~Input() { avformat_close_input(&format); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
};

struct Output {
    AVFormatContext* format = nullptr;
    explicit Output(const QString& path)
    {
        const QByteArray file = path.toLocal8Bit();
        check(avformat_alloc_output_context2(&format, nullptr, "mp4", file.constData()),
              "The MPEG-4 writer could not be made");
    }
    ~Output()
    {
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
};

struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
    Packet() = default;
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;
};

struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
};

struct CodecContext {
    AVCodecContext* context = nullptr;
    ~CodecContext() { avcodec_free_context(&context); }
    CodecContext() = default;
    CodecContext(const CodecContext&) = delete;
    CodecContext& operator=(const CodecContext&) = delete;
};

// The key frames and the end of the picture, from one pass over the packets.
struct Survey {
    int video = -1;
    QList<double> keyFrames;
    double pictureEnd = 0.0;
};

Survey survey(const QString& path)
{
    Input input(path);
    Survey result;
    result.video = av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (result.video < 0)
        throw Error(QStringLiteral("The recording holds no picture."));
    const AVRational base = input.format->streams[result.video]->time_base;
    Packet packet;
    while (av_read_frame(input.format, packet.packet) >= 0) {
        const double at = seconds(packet.packet->pts, base);
        if (packet.packet->stream_index == result.video && std::isfinite(at)) {
            if (packet.packet->flags & AV_PKT_FLAG_KEY)
                result.keyFrames.append(at);
            result.pictureEnd = std::max(result.pictureEnd, at + std::max(0.0, seconds(packet.packet->duration, base)));
        }
        av_packet_unref(packet.packet);
    }
    return result;
}

// The input streams that go into the cut: the picture and every sound track, each with its output stream.
struct StreamMap {
    std::vector<int> outputOf;  // by input stream; -1 for a stream left out
    int video = -1;
};

StreamMap copyStreams(Input& input, Output& output, int video, bool copyVideo)
{
    StreamMap map;
    map.outputOf.assign(input.format->nb_streams, -1);
    map.video = video;
    for (unsigned i = 0; i < input.format->nb_streams; ++i) {
        const AVStream* source = input.format->streams[i];
        const bool isVideo = int(i) == video;
        if (!isVideo && source->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (isVideo && !copyVideo) {
            map.outputOf[i] = -2;  // made by the encoder
            continue;
        }
        AVStream* target = avformat_new_stream(output.format, nullptr);
        if (!target)
            throw Error(QStringLiteral("The cut could not be given its tracks."));
        check(avcodec_parameters_copy(target->codecpar, source->codecpar), "A track could not be copied");
        target->time_base = source->time_base;
        map.outputOf[i] = target->index;
    }
    return map;
}

void openFile(Output& output, const QString& path)
{
    const QByteArray file = path.toLocal8Bit();
    check(avio_open(&output.format->pb, file.constData(), AVIO_FLAG_WRITE), "The cut could not be written");
    check(avformat_write_header(output.format, nullptr), "The cut could not be started");
}

// Moves a packet of input stream `from` to the cut, `offset` seconds earlier.
void writeShifted(Output& output, AVPacket* packet, AVRational from, int outputIndex, double offset)
{
    const int64_t shift = std::llround(offset / av_q2d(from));
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= shift;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= shift;
    packet->stream_index = outputIndex;
    packet->pos = -1;
    av_packet_rescale_ts(packet, from, output.format->streams[outputIndex]->time_base);
    check(av_interleaved_write_frame(output.format, packet), "The cut could not be written");
}

// Copies the sound packets that start inside [start, end).
bool copySound(Input& input, Output& output, const StreamMap& map, AVPacket* packet, double start, double end)
{
    const int index = packet->stream_index;
    if (index == map.video || map.outputOf[index] < 0)
        return false;
    const AVRational base = input.format->streams[index]->time_base;
    const double at = seconds(packet->pts, base);
    if (std::isfinite(at) && at >= start && at < end)
        writeShifted(output, packet, base, map.outputOf[index], start);
    return true;
}

qint64 copyRange(const QString& source, const QString& path, int video, double start, double end)
{
    Input input(source);
    Output output(path);
    const StreamMap map = copyStreams(input, output, video, true);
    openFile(output, path);
    const AVRational base = input.format->streams[video]->time_base;
    Packet packet;
    bool started = false;
    bool pictureDone = false;
    qint64 pictures = 0;
    while (av_read_frame(input.format, packet.packet) >= 0) {
        AVPacket* p = packet.packet;
        if (!copySound(input, output, map, p, start, end) && p->stream_index == video) {
            const double at = seconds(p->pts, base);
            const bool key = p->flags & AV_PKT_FLAG_KEY;
            // Decode order: from the key frame the cut starts on to the key frame it ends on, never across.
            if (!started && key && std::isfinite(at) && std::abs(at - start) < 1e-6)
                started = true;
            else if (started && key && std::isfinite(at) && at >= end)
                pictureDone = true;
            if (started && !pictureDone) {
                writeShifted(output, p, base, map.outputOf[video], start);
                ++pictures;
            }
        }
        av_packet_unref(p);
    }
    check(av_write_trailer(output.format), "The cut could not be finished");
    return pictures;
}

struct Reencoder {
    Reencoder(Input& in, Output& out, int picture, double from, double to)
        : input(in), output(out), video(picture), start(from), end(to)
    {
    }

    Input& input;
    Output& output;
    int video;
    double start;
    double end;
    int framesPerSecond = kFallbackFramesPerSecond;
    CodecContext decoder;
    CodecContext encoder;
    int outputIndex = -1;
    int64_t lastPts = -1;
    qint64 pictures = 0;

    void open()
    {
        const AVStream* stream = input.format->streams[video];
        const AVCodec* decoding = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoding)
            throw Error(QStringLiteral("The picture of the recording cannot be decoded here."));
        decoder.context = avcodec_alloc_context3(decoding);
        check(avcodec_parameters_to_context(decoder.context, stream->codecpar), "The picture could not be read");
        check(avcodec_open2(decoder.context, decoding, nullptr), "The picture decoder could not start");

        const double rate = av_q2d(stream->avg_frame_rate);
        if (std::isfinite(rate) && rate >= 1.0)
            framesPerSecond = int(std::lround(rate));
        const AVCodec* hevc = avcodec_find_encoder_by_name("libx265");
        if (!hevc)
            throw Error(QStringLiteral("This FFmpeg has no HEVC encoder (libx265)."));
        AVCodecContext* c = encoder.context = avcodec_alloc_context3(hevc);
        c->width = decoder.context->width;
        c->height = decoder.context->height;
        c->pix_fmt = decoder.context->pix_fmt == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : decoder.context->pix_fmt;
        c->sample_aspect_ratio = decoder.context->sample_aspect_ratio;
        c->time_base = AVRational{1, framesPerSecond};
        c->framerate = AVRational{framesPerSecond, 1};
        c->gop_size = framesPerSecond * kKeyFrameSeconds;
        c->max_b_frames = 0;
        if (output.format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(c->priv_data, "preset", kReencodePreset, 0);
        const QByteArray params =
            QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:bframes=0:log-level=error").arg(c->gop_size).toLatin1();
        av_opt_set(c->priv_data, "x265-params", params.constData(), 0);
        check(avcodec_open2(c, hevc, nullptr), "The HEVC encoder could not start");
        AVStream* target = avformat_new_stream(output.format, nullptr);
        if (!target)
            throw Error(QStringLiteral("The cut could not be given its picture track."));
        check(avcodec_parameters_from_context(target->codecpar, c), "The picture track could not be described");
        target->time_base = c->time_base;
        target->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
        outputIndex = target->index;
    }

    void drainEncoder()
    {
        Packet packet;
        while (true) {
            const int code = avcodec_receive_packet(encoder.context, packet.packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return;
            check(code, "The picture could not be encoded");
            // Every picture lasts one frame; without it the file would end before the last picture is shown.
            packet.packet->duration = 1;
            writeShifted(output, packet.packet, encoder.context->time_base, outputIndex, 0.0);
            ++pictures;
        }
    }

    // Returns false once a picture at or past the end came out.
    bool drainDecoder(AVFrame* frame)
    {
        const AVRational base = input.format->streams[video]->time_base;
        while (true) {
            const int code = avcodec_receive_frame(decoder.context, frame);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            check(code, "The picture could not be decoded");
            const double at = seconds(frame->best_effort_timestamp, base);
            if (!std::isfinite(at) || at + 1e-6 < start) {
                av_frame_unref(frame);
                continue;
            }
            if (at >= end) {
                av_frame_unref(frame);
                return false;
            }
            frame->pts = std::max(lastPts + 1, int64_t(std::llround((at - start) * framesPerSecond)));
            lastPts = frame->pts;
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            check(avcodec_send_frame(encoder.context, frame), "The picture could not be encoded");
            av_frame_unref(frame);
            drainEncoder();
        }
    }

    void finish()
    {
        check(avcodec_send_frame(encoder.context, nullptr), "The picture could not be encoded");
        drainEncoder();
    }
};

qint64 reencodeRange(const QString& source, const QString& path, int video, double start, double end)
{
    Input input(source);
    Output output(path);
    const StreamMap map = copyStreams(input, output, video, false);
    Reencoder picture(input, output, video, start, end);
    picture.open();
    openFile(output, path);
    const AVStream* stream = input.format->streams[video];
    // From the key frame at or before the cut; the sound packets from there on come along and are filtered.
    check(av_seek_frame(input.format, video, int64_t(start / av_q2d(stream->time_base)), AVSEEK_FLAG_BACKWARD),
          "The recording could not be searched");
    Packet packet;
    Frame frame;
    bool decoding = true;
    while (av_read_frame(input.format, packet.packet) >= 0) {
        AVPacket* p = packet.packet;
        if (!copySound(input, output, map, p, start, end) && p->stream_index == video && decoding) {
            check(avcodec_send_packet(picture.decoder.context, p), "The picture could not be decoded");
            decoding = picture.drainDecoder(frame.frame);
        }
        av_packet_unref(p);
    }
    if (decoding) {
        check(avcodec_send_packet(picture.decoder.context, nullptr), "The picture could not be decoded");
        picture.drainDecoder(frame.frame);
    }
    picture.finish();
    check(av_write_trailer(output.format), "The cut could not be finished");
    return picture.pictures;
}

}  // namespace

FfmpegTakeTrimmer::Outcome FfmpegTakeTrimmer::trimNow(const QString& source, const QString& output, double start,
                                                      double end)
{
    Outcome outcome;
    try {
        const Survey found = survey(source);
        outcome.method = chooseMethod(found.keyFrames, start, end, found.pictureEnd);
        qint64 pictures = 0;
        if (outcome.method == TrimMethod::streamCopy) {
            const double from = *keyFrameAt(found.keyFrames, start);
            const std::optional<double> to = keyFrameAt(found.keyFrames, end);
            const double until = to && *to > from ? *to : std::numeric_limits<double>::infinity();
            pictures = copyRange(source, output, found.video, from, until);
        } else {
            pictures = reencodeRange(source, output, found.video, start, end);
        }
        if (pictures == 0)
            throw Error(QStringLiteral("The trim range holds no picture."));
    } catch (const Error& error) {
        outcome.error = error.description();
    }
    if (!outcome.error.isEmpty())
        QFile::remove(output);
    return outcome;
}

QCoro::Task<TrimMethod> FfmpegTakeTrimmer::trim(QString source, QString output, double start, double end)
{
    auto work = QtConcurrent::run([source, output, start, end] { return trimNow(source, output, start, end); });
    const Outcome outcome = co_await work;
    if (!outcome.error.isEmpty())
        throw Error(outcome.error);
    co_return outcome.method;
}

}  // namespace vesk
