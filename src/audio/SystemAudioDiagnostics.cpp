#include "audio/SystemAudioDiagnostics.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

VESK_DEFINE_LOG(lcSystemAudioDiagnostics, "SystemAudioDiagnostics")

namespace vesk {

void SystemAudioDiagnostics::begin(double nowSeconds)
{
    m_callbackCount = 0;
    m_windowMaxAbs = 0.0f;
    m_lastLogTime = nowSeconds;
}

SystemAudioDiagnostics::Observation SystemAudioDiagnostics::observe(const AudioInputBuffer& buffer, double nowSeconds)
{
    Observation observation;
    ++m_callbackCount;
    const qsizetype rawNonZeroBytes = nonZeroBytes(buffer.bytes);
    observation.peak = peakOf(buffer);
    m_windowMaxAbs = std::max(m_windowMaxAbs, observation.peak);

    const double elapsed = nowSeconds - m_lastLogTime;
    if (elapsed < logIntervalSeconds)
        return observation;

    const bool signal = m_windowMaxAbs > signalThreshold;
    Window window;
    window.healthLine = QStringLiteral("IOProc alive: %1 callbacks in %2s, lastFrameLength=%3, bufferFormat=%4, "
                                       "rawNonZeroBytes=%5, windowMaxAbsSample=%6 -> %7")
                            .arg(m_callbackCount)
                            .arg(elapsed, 0, 'f', 1)
                            .arg(buffer.frameCount())
                            .arg(formatName(buffer.format))
                            .arg(rawNonZeroBytes)
                            .arg(static_cast<double>(m_windowMaxAbs), 0, 'f', 6)
                            .arg(signal ? QStringLiteral("SIGNAL") : QStringLiteral("SILENCE (all-zero)"));
    if (!signal) {
        ++m_consecutiveSilentWindows;
        if (m_consecutiveSilentWindows == sustainedSilenceWindows)
            window.lifecycleNote =
                QStringLiteral("system_tap_sustained_silence_start windows=%1").arg(m_consecutiveSilentWindows);
    } else {
        if (m_consecutiveSilentWindows >= sustainedSilenceWindows)
            window.lifecycleNote = QStringLiteral("system_tap_silence_ended afterWindows=%1").arg(m_consecutiveSilentWindows);
        m_consecutiveSilentWindows = 0;
    }
    observation.window = window;
    m_callbackCount = 0;
    m_windowMaxAbs = 0.0f;
    m_lastLogTime = nowSeconds;
    return observation;
}

float SystemAudioDiagnostics::peakOf(const AudioInputBuffer& buffer)
{
    const char* data = buffer.bytes.constData();
    float peak = 0.0f;
    switch (buffer.format.encoding) {
    case AudioSampleEncoding::float32:
        for (qsizetype i = 0; i + 4 <= buffer.bytes.size(); i += 4)
            peak = std::max(peak, std::fabs(qFromLittleEndian<float>(data + i)));
        break;
    case AudioSampleEncoding::int16:
        for (qsizetype i = 0; i + 2 <= buffer.bytes.size(); i += 2)
            peak = std::max(peak, std::fabs(static_cast<float>(qFromLittleEndian<qint16>(data + i)) / 32768.0f));
        break;
    case AudioSampleEncoding::other:
        break;
    }
    return peak;
}

qsizetype SystemAudioDiagnostics::nonZeroBytes(const QByteArray& bytes)
{
    return std::count_if(bytes.cbegin(), bytes.cend(), [](char b) { return b != 0; });
}

QString SystemAudioDiagnostics::formatName(const AudioStreamFormat& format)
{
    switch (format.encoding) {
    case AudioSampleEncoding::float32:
        return QStringLiteral("float32");
    case AudioSampleEncoding::int16:
        return QStringLiteral("int16");
    case AudioSampleEncoding::other:
        break;
    }
    return QStringLiteral("other(%1)").arg(format.rawFormat);
}

}  // namespace vesk
