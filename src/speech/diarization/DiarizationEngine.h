#pragma once

#include "platform/SpeakerDiarizer.h"
#include "speech/diarization/DiarizationModel.h"
#include "speech/diarization/FrameAnalyzer.h"
#include "speech/diarization/SpeechActivityDetector.h"
#include "speech/diarization/VoiceStatistics.h"

namespace vesk {

// The program's own diarization pipeline: frame analysis, speech activity by level, speaker changes inside each
// stretch of speech, one voice embedding per piece, average-linkage clustering of the pieces, stray groups too
// short to be a voice folded into their nearest neighbour, groups compared once more on all their speech pooled
// together, and the pieces of one speaker joined back into segments. Local speaker numbers run 0, 1, … in order
// of first speech. Calls share nothing but the read-only model, so they may run side by side.
class DiarizationEngine final : public SpeakerDiarizationPipeline {
public:
    DiarizationEngine(DiarizationModel model, int workers);

    QString modelFolder() const override { return m_model.folder; }
    DiarizationResult diarize(const QVector<float>& samples, const DiarizationOptions& options,
                              const DiarizationProgress& progress = {},
                              const DiarizationCancelFlag& cancelled = {}) const override;

    const DiarizationModel& model() const { return m_model; }

    // A piece of speech on its way through the pipeline.
    struct Unit {
        FrameSpan span;
        double speechSeconds = 0;
        bool described = false;  // has an embedding
        int label = -1;
    };

private:
    std::vector<float> embedUnits(std::vector<Unit>& units, const VoiceStatistics& statistics,
                                  const SpeakerEmbedder& embedder) const;
    void labelUnits(std::vector<Unit>& units, const std::vector<float>& embeddings, const SpeakerEmbedder& embedder,
                    const DiarizationOptions& options) const;
    void joinSpeakersByPooledVoice(std::vector<Unit>& units, const VoiceStatistics& statistics,
                                   const SpeakerEmbedder& embedder, float threshold) const;
    QList<DiarizedSegment> segmentsOf(const std::vector<Unit>& units, double duration) const;

    DiarizationModel m_model;
    FrameAnalyzer m_analyzer;
    int m_workers;
};

// Trims overlapping segments so that no instant belongs to two of them: overlapping segments of one speaker
// are joined, and between two speakers the overlap is split in the middle. Segments come back in time order.
QList<DiarizedSegment> exclusiveSegments(QList<DiarizedSegment> segments);

}  // namespace vesk
