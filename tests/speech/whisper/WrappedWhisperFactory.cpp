#include "WrappedWhisperFactory.h"

#include "core/Error.h"
#include "speech/whisper/WhisperRecognizer.h"

namespace vesk::test {

WrappedWhisperFactory::WrappedWhisperFactory(Wrap wrap, int threadCount)
    : m_wrap(std::move(wrap)), m_threadCount(threadCount)
{
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> WrappedWhisperFactory::create(RecognizerConfiguration configuration)
{
    if (m_threadCount > 0)
        configuration.threadCount = m_threadCount;
    auto creating = m_real.create(std::move(configuration));
    const auto made = co_await creating;
    auto whisper = std::dynamic_pointer_cast<WhisperRecognizer>(made);
    if (!whisper)
        throw Error(QStringLiteral("The factory made no Whisper recogniser."));
    co_return m_wrap(std::move(whisper));
}

QCoro::Task<QString> WrappedWhisperFactory::download(QString variant, QString downloadBase, bool useBackgroundSession,
                                                     ModelRepository repository, std::optional<QString> token,
                                                     QString endpoint, DownloadProgress progress)
{
    return m_real.download(std::move(variant), std::move(downloadBase), useBackgroundSession, std::move(repository),
                           std::move(token), std::move(endpoint), std::move(progress));
}

QCoro::Task<std::optional<qint64>> WrappedWhisperFactory::downloadSize(QString variant, ModelRepository repository,
                                                                       std::optional<QString> token, QString endpoint)
{
    return m_real.downloadSize(std::move(variant), std::move(repository), std::move(token), std::move(endpoint));
}

}  // namespace vesk::test
