#pragma once

#include "SpokenTurns.h"
#include "meeting/transcript/ArchiveAudio.h"
#include "platform/SpeakerDiarizer.h"

#include <QSet>
#include <QThread>
#include <atomic>
#include <memory>

namespace vesk::test {

// A diarization that hears each person of a made-up talk as a voice of their own, window after window of the saved
// audio, and holds a chosen window until the test lets it go.
struct ScriptedDiarization {
    QList<SpokenTurn> turns;
    std::atomic<int> windows{0};
    std::atomic<int> holdWindow{-1};
    std::atomic<bool> holding{false};
};

class ScriptedPipeline final : public SpeakerDiarizationPipeline {
public:
    explicit ScriptedPipeline(std::shared_ptr<ScriptedDiarization> script) : m_script(std::move(script)) {}
    QString modelFolder() const override { return {}; }
    DiarizationResult diarize(const QVector<float>& samples, const DiarizationOptions&, const DiarizationProgress&,
                              const DiarizationCancelFlag&) const override
    {
        const int window = m_script->windows++;
        if (window == m_script->holdWindow) {
            m_script->holding = true;
            while (m_script->holding)
                QThread::msleep(5);
        }
        const double from = double(window) * double(ArchiveAudio::diarizationWindowSamples) / ArchiveAudio::sampleRate;
        const double to = from + double(samples.size()) / ArchiveAudio::sampleRate;
        DiarizationResult result;
        QSet<qint64> voices;
        for (const SpokenTurn& turn : m_script->turns)
            if (turn.start < to && from < turn.end) {
                result.segments.append({{turn.person}, float(std::max(turn.start, from) - from),
                                        float(std::min(turn.end, to) - from)});
                voices.insert(turn.person);
            }
        result.speakerCount = voices.size();
        return result;
    }

private:
    std::shared_ptr<ScriptedDiarization> m_script;
};

class ScriptedDiarizerFactory final : public SpeakerDiarizerFactory {
public:
    explicit ScriptedDiarizerFactory(std::shared_ptr<ScriptedDiarization> script) : m_script(std::move(script)) {}
    QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> create(SpeakerDiarizerConfiguration,
                                                                    SpeakerModelDownloadProgress) override
    {
        co_return std::make_shared<ScriptedPipeline>(m_script);
    }

private:
    std::shared_ptr<ScriptedDiarization> m_script;
};

}  // namespace vesk::test
