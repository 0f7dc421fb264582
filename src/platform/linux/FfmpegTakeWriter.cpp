#include "platform/linux/FfmpegTakeWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace vesk {

namespace {
constexpr int kAudioBitRate = 160000;
// A key frame every second: a file cut short loses at most the last second, and trimming lands close.
constexpr int kKeyFrameSeconds = 1;
}  // namespace

struct FfmpegTakeWriter::Context {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVPacket* packet = nullptr;
    qint64 audioSamplesWritten = 0;
    qint64 lastFrameIndex = -1;
    bool headerWritten = false;
    bool finished = false;

    ~Context()
    {
        if (format && headerWritten && !finished)
            av_write_trailer(format);
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&sound);
        if (fifo)
            av_audio_fifo_free(fifo);
        av_packet_free(&packet);
    }
};

FfmpegTakeWriter::FfmpegTakeWriter() = default;
FfmpegTakeWriter::~FfmpegTakeWriter() = default;

bool FfmpegTakeWriter::fail(const QString& what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    m_error = code ? QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(text)) : what;
    return false;
}

bool FfmpegTakeWriter::open(const QString& path, const TakeEncoding& encoding)
{
    m_context = std::make_unique<Context>();
    Context& c = *m_context;
    const QByteArray file = path.toLocal8Bit();
    int code = avformat_alloc_output_context2(&c.format, nullptr, "mp4", file.constData());
    if (code < 0 || !c.format)
        return fail(QStringLiteral("Could not make the MPEG-4 writer"), code);

    const AVCodec* hevc = avcodec_find_encoder_by_name("libx265");
    if (!hevc)
        return fail(QStringLiteral("This FFmpeg has no HEVC encoder (libx265)"), 0);
    c.video = avcodec_alloc_context3(hevc);
    c.video->width = encoding.size.width();
    c.video->height = encoding.size.height();
    c.video->time_base = AVRational{1, encoding.framesPerSecond};
    c.video->framerate = AVRational{encoding.framesPerSecond, 1};
    c.video->pix_fmt = AV_PIX_FMT_YUV420P;
    c.video->gop_size = encoding.framesPerSecond * kKeyFrameSeconds;
    c.video->max_b_frames = 0;
    if (c.format->oformat->flags & AVFMT_GLOBALHEADER)
        c.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c.video->priv_data, "preset", encoding.preset.toLatin1().constData(), 0);
    QByteArray params = QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:log-level=error")
                            .arg(c.video->gop_size).toLatin1();
    // x265 sizes its thread pool from the cores it sees, not from the affinity mask: the pool is named here.
    if (encoding.threads > 0)
        params += QStringLiteral(":pools=%1:frame-threads=%2").arg(encoding.threads).arg(std::min(encoding.threads, 2)).toLatin1();
    av_opt_set(c.video->priv_data, "x265-params", params.constData(), 0);
    code = avcodec_open2(c.video, hevc, nullptr);
    if (code < 0)
        return fail(QStringLiteral("Could not start the HEVC encoder"), code);
    c.videoStream = avformat_new_stream(c.format, nullptr);
    avcodec_parameters_from_context(c.videoStream->codecpar, c.video);
    c.videoStream->time_base = c.video->time_base;
    // "hvc1" is the tag players expect of HEVC in MPEG-4.
    c.videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');

    if (encoding.withAudio) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return fail(QStringLiteral("This FFmpeg has no AAC encoder"), 0);
        c.audio = avcodec_alloc_context3(aac);
        c.audio->sample_rate = audioSampleRate;
        av_channel_layout_default(&c.audio->ch_layout, audioChannels);
        c.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c.audio->bit_rate = kAudioBitRate;
        c.audio->time_base = AVRational{1, audioSampleRate};
        if (c.format->oformat->flags & AVFMT_GLOBALHEADER)
            c.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        code = avcodec_open2(c.audio, aac, nullptr);
        if (code < 0)
            return fail(QStringLiteral("Could not start the AAC encoder"), code);
        c.audioStream = avformat_new_stream(c.format, nullptr);
        avcodec_parameters_from_context(c.audioStream->codecpar, c.audio);
        c.audioStream->time_base = c.audio->time_base;
        c.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audioChannels, audioSampleRate);
        c.sound = av_frame_alloc();
    }

    c.picture = av_frame_alloc();
    c.picture->format = AV_PIX_FMT_YUV420P;
    c.picture->width = c.video->width;
    c.picture->height = c.video->height;
    av_frame_get_buffer(c.picture, 0);
    c.packet = av_packet_alloc();

    code = avio_open(&c.format->pb, file.constData(), AVIO_FLAG_WRITE);
    if (code < 0)
        return fail(QStringLiteral("Could not create the screen file"), code);
    AVDictionary* options = nullptr;
    // Fragments from the first key frame on, with an empty header: every fragment written is playable.
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    // Each fragment reaches the disk as it is written, not when a buffer happens to fill.
    av_dict_set(&options, "flush_packets", "1", 0);
    code = avformat_write_header(c.format, &options);
    av_dict_free(&options);
    if (code < 0)
        return fail(QStringLiteral("Could not write the screen file's header"), code);
    c.headerWritten = true;
    return true;
}

bool FfmpegTakeWriter::drain(void* codecPointer, void* streamPointer, bool flush)
{
    Context& c = *m_context;
    auto* codec = static_cast<AVCodecContext*>(codecPointer);
    auto* stream = static_cast<AVStream*>(streamPointer);
    while (true) {
        const int code = avcodec_receive_packet(codec, c.packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return fail(QStringLiteral("Encoding failed"), code);
        av_packet_rescale_ts(c.packet, codec->time_base, stream->time_base);
        c.packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(c.format, c.packet);
        if (written < 0)
            return fail(QStringLiteral("Could not write to the screen file"), written);
    }
    Q_UNUSED(flush);
}

bool FfmpegTakeWriter::writePicture(const GrabbedPicture& source, qint64 frameIndex)
{
    Context& c = *m_context;
    if (frameIndex <= c.lastFrameIndex)
        return true;
    c.scaler = sws_getCachedContext(c.scaler, source.width, source.height, AV_PIX_FMT_BGRA, c.video->width,
                                    c.video->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!c.scaler)
        return fail(QStringLiteral("Could not convert the screen picture"), 0);
    const int code = av_frame_make_writable(c.picture);
    if (code < 0)
        return fail(QStringLiteral("Out of memory for the screen picture"), code);
    const uint8_t* planes[1] = {source.pixels};
    const int strides[1] = {source.stride};
    sws_scale(c.scaler, planes, strides, 0, source.height, c.picture->data, c.picture->linesize);
    c.picture->pts = frameIndex;
    c.lastFrameIndex = frameIndex;
    const int sent = avcodec_send_frame(c.video, c.picture);
    if (sent < 0)
        return fail(QStringLiteral("Encoding failed"), sent);
    return drain(c.video, c.videoStream, false);
}

bool FfmpegTakeWriter::writeAudio(const float* samples, int frames)
{
    Context& c = *m_context;
    if (!c.audio || frames <= 0)
        return true;
    // The FIFO holds planar samples: split the interleaved pairs.
    std::vector<float> left(static_cast<size_t>(frames));
    std::vector<float> right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        left[size_t(i)] = samples[2 * i];
        right[size_t(i)] = samples[2 * i + 1];
    }
    void* planes[2] = {left.data(), right.data()};
    if (av_audio_fifo_write(c.fifo, planes, frames) < frames)
        return fail(QStringLiteral("Out of memory for the sound"), 0);
    return encodeAudioFrames(false);
}

bool FfmpegTakeWriter::encodeAudioFrames(bool flush)
{
    Context& c = *m_context;
    const int frameSize = c.audio->frame_size > 0 ? c.audio->frame_size : 1024;
    while (av_audio_fifo_size(c.fifo) >= frameSize || (flush && av_audio_fifo_size(c.fifo) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(c.fifo));
        av_frame_unref(c.sound);
        c.sound->nb_samples = frameSize;
        c.sound->format = AV_SAMPLE_FMT_FLTP;
        c.sound->sample_rate = audioSampleRate;
        av_channel_layout_copy(&c.sound->ch_layout, &c.audio->ch_layout);
        int code = av_frame_get_buffer(c.sound, 0);
        if (code < 0)
            return fail(QStringLiteral("Out of memory for the sound"), code);
        av_samples_set_silence(c.sound->data, 0, frameSize, audioChannels, AV_SAMPLE_FMT_FLTP);
        av_audio_fifo_read(c.fifo, reinterpret_cast<void**>(c.sound->data), count);
        c.sound->pts = c.audioSamplesWritten;
        c.audioSamplesWritten += count;
        code = avcodec_send_frame(c.audio, c.sound);
        if (code < 0)
            return fail(QStringLiteral("Encoding the sound failed"), code);
        if (!drain(c.audio, c.audioStream, false))
            return false;
    }
    return true;
}

bool FfmpegTakeWriter::finish()
{
    if (!m_context || !m_context->headerWritten)
        return fail(QStringLiteral("The screen file was never started"), 0);
    Context& c = *m_context;
    bool ok = true;
    if (c.audio) {
        ok = encodeAudioFrames(true) && ok;
        avcodec_send_frame(c.audio, nullptr);
        ok = drain(c.audio, c.audioStream, true) && ok;
    }
    avcodec_send_frame(c.video, nullptr);
    ok = drain(c.video, c.videoStream, true) && ok;
    const int code = av_write_trailer(c.format);
    c.finished = true;
    if (code < 0)
        return fail(QStringLiteral("Could not finish the screen file"), code);
    avio_closep(&c.format->pb);
    return ok;
}

}  // namespace vesk
