#pragma once

#include <QCoroTask>
#include <QString>

namespace vesk {

class TakeTrimmer;

// The range of a take that is uploaded for playback, from the trim editor's ends.
struct ScreenRecordingTrimRange {
    double start = 0.0;
    double end = 0.0;
    // True when the range is (nearly) the whole take: the recording itself is sent.
    bool coversWholeTake = false;

    static constexpr double wholeTakeTolerance = 0.05;
    static constexpr double shortestRange = 0.1;

    static ScreenRecordingTrimRange of(double trimStart, double trimEnd, double duration);
};

// Makes the file that goes to the video host: a copy cut to the trim range in the private take folder, or the
// recording itself when the range covers the take or no copy could be made. Never fails.
namespace ScreenRecordingTrimmedExport {

// "vesk-trim-<UUID>.mp4" in the private take folder.
QString newCopyPath();

QCoro::Task<QString> exportTrimmedVideo(TakeTrimmer& trimmer, QString source, double trimStart, double trimEnd,
                                        double duration);

}  // namespace ScreenRecordingTrimmedExport
}  // namespace vesk
