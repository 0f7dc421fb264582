#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// How a cut copy of a take was made.
enum class TrimMethod {
    streamCopy,  // the packets of the range copied unchanged: both ends fall on key frames
    reencode,    // the picture decoded and encoded again from the cut on; the sound copied
};

// Cuts a recorded take to a range of seconds into a new MPEG-4 file. Runs its work off the GUI thread; the
// returned task resumes on the thread that awaited it.
class TakeTrimmer {
public:
    virtual ~TakeTrimmer() = default;

    // Writes [start, end) of `source` to `output` and says how. Throws Error when no copy could be made; a
    // partly written output is removed first.
    virtual QCoro::Task<TrimMethod> trim(QString source, QString output, double start, double end) = 0;

    // How far from a key frame a cut may lie and still count as on it: less than a frame at the rates a take
    // is recorded at.
    static constexpr double keyFrameTolerance = 0.05;

    // Stream copy when `start` lies on a key frame and `end` lies on a key frame or at the end of the take
    // (`duration`); a re-encode otherwise. `keyFrames` are the presentation times of the key frames in seconds.
    static TrimMethod chooseMethod(const QList<double>& keyFrames, double start, double end, double duration);
    // The key frame `at` lies on, if any.
    static std::optional<double> keyFrameAt(const QList<double>& keyFrames, double at);
};

}  // namespace vesk
