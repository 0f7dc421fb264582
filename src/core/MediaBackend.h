#pragma once

#include <QtGlobal>

namespace vesk {

// Qt Multimedia plays takes through its FFmpeg backend: takes are fragmented MPEG-4 files written with an empty
// header, whose length the GStreamer demuxer misjudges by up to a fragment (the end of a take could not be
// sought to), while FFmpeg reads them as they were written. Qt reads the choice from the environment once, when
// the first media object is made, so this runs at the start of the program, before any other thread exists. A
// choice already made in the environment is kept.
inline void chooseMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

}  // namespace vesk
