#pragma once

#include "core/Logging.h"
#include "platform/AudioCaptureStream.h"

#include <QString>
#include <optional>

VESK_DECLARE_LOG(lcSystemAudioDiagnostics)

namespace vesk {

// The health bookkeeping of the system-audio capture: counts IO callbacks, tracks the loudest source sample, closes
// a window every two seconds with a health line, and notices when the tap has been digitally silent for five
// windows in a row (and when that silence ends). Pure: the caller passes the time and writes the results.
class SystemAudioDiagnostics {
public:
    static constexpr double logIntervalSeconds = 2.0;
    static constexpr float signalThreshold = 0.0001f;
    static constexpr int sustainedSilenceWindows = 5;

    // A closed window: the health line and, at the edges of sustained silence, a note for the meeting's diagnostics.
    struct Window {
        QString healthLine;
        std::optional<QString> lifecycleNote;
    };
    struct Observation {
        float peak = 0.0f;  // the callback's level, from the source samples
        std::optional<Window> window;
    };

    // A new session: counters and window start afresh; the run of silent windows carries over.
    void begin(double nowSeconds);
    // One IO callback's buffer, in the source format.
    Observation observe(const AudioInputBuffer& buffer, double nowSeconds);
    int consecutiveSilentWindows() const { return m_consecutiveSilentWindows; }

    // The largest absolute sample of the buffer relative to full scale; 0 for encodings other than 16-bit integer
    // and 32-bit float.
    static float peakOf(const AudioInputBuffer& buffer);
    static qsizetype nonZeroBytes(const QByteArray& bytes);
    static QString formatName(const AudioStreamFormat& format);

private:
    int m_callbackCount = 0;
    float m_windowMaxAbs = 0.0f;
    double m_lastLogTime = 0.0;
    int m_consecutiveSilentWindows = 0;
};

}  // namespace vesk
