#include "platform/linux/FfmpegMediaFileProbe.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace vesk {

std::optional<MediaFileInfo> FfmpegMediaFileProbe::inspect(const QString& path) const
{
    AVFormatContext* context = nullptr;
    const QByteArray file = path.toLocal8Bit();
    if (avformat_open_input(&context, file.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    if (avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return std::nullopt;
    }
    MediaFileInfo info;
    double longestStream = 0.0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* codec = stream->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++info.videoTracks;
            info.videoCodec = QString::fromLatin1(avcodec_get_name(codec->codec_id));
        } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++info.audioTracks;
            info.audioCodec = QString::fromLatin1(avcodec_get_name(codec->codec_id));
        }
        if (stream->duration != AV_NOPTS_VALUE)
            longestStream = std::max(longestStream, double(stream->duration) * av_q2d(stream->time_base));
    }
    // A fragmented file written to its end names no duration in its header; its streams' sums do.
    info.durationSeconds = context->duration != AV_NOPTS_VALUE ? double(context->duration) / AV_TIME_BASE : longestStream;
    avformat_close_input(&context);
    return info;
}

}  // namespace vesk
