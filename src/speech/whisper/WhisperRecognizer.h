#pragma once

#include "platform/SpeechRecognizer.h"

#include <QString>
#include <memory>

namespace vesk {

class ComputePool;
class SerialExecutor;
class WhisperModel;

// A loaded Whisper model ready to transcribe. Transcriptions run one at a time on the recogniser's own worker
// thread, with matrix products and element-wise work spread over `threadCount` cores; recognisers of the same
// thread count share those threads. Audio longer than one 30 s window is cut into consecutive windows, each
// giving one result; a remainder under 100 ms after the first window gets none. No audio at all is one window.
class WhisperRecognizer : public SpeechRecognizer {
public:
    WhisperRecognizer(std::shared_ptr<const WhisperModel> model, int threadCount, std::unique_ptr<SerialExecutor> worker);
    ~WhisperRecognizer() override;

    QCoro::Task<QList<RecognitionResult>> transcribe(QVector<float> samples, RecognitionOptions options) override;
    const SpeechTokenizer* tokenizer() const override;

    const WhisperModel& model() const { return *m_model; }
    int threadCount() const;

    // What `transcribe` runs on the worker, on the calling thread instead (for measurements).
    QList<RecognitionResult> transcribeHere(const QVector<float>& samples, const RecognitionOptions& options) const;

private:
    struct KeptTranscriber;

    std::shared_ptr<const WhisperModel> m_model;
    std::shared_ptr<ComputePool> m_pool;
    std::shared_ptr<KeptTranscriber> m_kept;
    std::unique_ptr<SerialExecutor> m_worker;
};

}  // namespace vesk
