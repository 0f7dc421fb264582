#pragma once

#include "platform/SpeechRecognizer.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <functional>
#include <memory>

namespace vesk {
class WhisperRecognizer;
}

namespace vesk::test {

// The real factory, whose recognisers reach their user through `wrap`: a test or benchmark puts its own recogniser
// in front of the real one (to record or adjust each call) while the engine above loads and calls it as usual.
class WrappedWhisperFactory final : public SpeechRecognizerFactory {
public:
    using Wrap = std::function<std::shared_ptr<SpeechRecognizer>(std::shared_ptr<WhisperRecognizer>)>;

    // `threadCount` 0 keeps what the configuration asks for.
    explicit WrappedWhisperFactory(Wrap wrap, int threadCount = 0);

    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(RecognizerConfiguration configuration) override;
    QCoro::Task<QString> download(QString variant, QString downloadBase, bool useBackgroundSession,
                                  ModelRepository repository, std::optional<QString> token, QString endpoint,
                                  DownloadProgress progress) override;
    QCoro::Task<std::optional<qint64>> downloadSize(QString variant, ModelRepository repository,
                                                    std::optional<QString> token, QString endpoint) override;

private:
    WhisperRecognizerFactory m_real;
    Wrap m_wrap;
    int m_threadCount;
};

}  // namespace vesk::test
