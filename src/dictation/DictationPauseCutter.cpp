#include "dictation/DictationPauseCutter.h"

#include "speech/WhisperStreamProcessor.h"

#include <cmath>
#include <cstring>

namespace vesk {

namespace {

constexpr qsizetype frameBytes = DictationPauseCutter::frameSamples * qsizetype(sizeof(qint16));

// The live path's gate for the microphone: the same speech counts as voice in a meeting and in a dictation.
float voiceThreshold()
{
    return WhisperStreamProcessor::Preset::small().meEnergyThreshold;
}

}  // namespace

DictationPauseCutter::DictationPauseCutter() = default;

bool DictationPauseCutter::isVoiceFrame(const qint16* samples, qsizetype count)
{
    if (count <= 0)
        return false;
    double sum = 0.0;
    for (qsizetype i = 0; i < count; ++i) {
        const double s = double(samples[i]) / 32768.0;
        sum += s * s;
    }
    return std::sqrt(sum / double(count)) >= voiceThreshold();
}

void DictationPauseCutter::append(const QByteArray& pcm)
{
    m_partial.append(pcm);
    qsizetype offset = 0;
    qint16 frame[frameSamples];
    while (m_partial.size() - offset >= frameBytes) {
        std::memcpy(frame, m_partial.constData() + offset, size_t(frameBytes));
        m_voice.append(isVoiceFrame(frame, frameSamples));
        offset += frameBytes;
    }
    m_partial.remove(0, offset);
}

std::optional<qsizetype> DictationPauseCutter::cutAfter(qsizetype from) const
{
    const qsizetype first = (from + frameSamples - 1) / frameSamples;
    std::optional<qsizetype> cut;
    bool voiceSeen = false;
    qsizetype silentRun = 0;
    for (qsizetype i = first; i < m_voice.size(); ++i) {
        if (m_voice[i]) {
            voiceSeen = true;
            silentRun = 0;
            continue;
        }
        ++silentRun;
        const qsizetype pauseStart = i + 1 - silentRun;
        if (silentRun == pauseFrames && voiceSeen && pauseStart - first >= minimumStretchFrames)
            cut = (pauseStart + cutFramesIntoPause) * frameSamples;
    }
    return cut;
}

bool DictationPauseCutter::carriesVoice(const QByteArray& pcm)
{
    const qsizetype samples = pcm.size() / qsizetype(sizeof(qint16));
    qint16 frame[frameSamples];
    for (qsizetype begin = 0; begin < samples; begin += frameSamples) {
        const qsizetype count = std::min<qsizetype>(frameSamples, samples - begin);
        std::memcpy(frame, pcm.constData() + begin * qsizetype(sizeof(qint16)), size_t(count) * sizeof(qint16));
        if (isVoiceFrame(frame, count))
            return true;
    }
    return false;
}

}  // namespace vesk
