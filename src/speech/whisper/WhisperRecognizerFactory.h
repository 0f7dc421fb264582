#pragma once

#include "platform/SpeechRecognizer.h"
#include "speech/whisper/WhisperModelDownloader.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

// Creates Whisper recognisers from installed variant folders and downloads variants from the public model hub.
// Every recogniser computes on the CPU, whatever compute units the configuration names.
class WhisperRecognizerFactory : public SpeechRecognizerFactory {
public:
    // The hub the downloads use unless a call names its own endpoint: `hub` when given, else the address in the
    // environment variable VESK_MODEL_HUB_URL, else the public model hub.
    explicit WhisperRecognizerFactory(std::optional<QUrl> hub = std::nullopt);

    // Loads the variant from the configuration's model folder, or from the first folder named for the variant
    // below the download base. Throws WhisperModelError when no usable folder is found.
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(RecognizerConfiguration configuration) override;

    // Fetches the public checkpoint of `variant` and installs it as
    // "<downloadBase>/models/<organisation>/<name>/openai_whisper-<variant>". Throws WhisperDownloadError.
    QCoro::Task<QString> download(QString variant, QString downloadBase, bool useBackgroundSession,
                                  ModelRepository repository, std::optional<QString> token, QString endpoint,
                                  DownloadProgress progress) override;
    // Asks the hub for the sizes of the checkpoint's files; nullopt when it cannot be asked or leaves one out.
    QCoro::Task<std::optional<qint64>> downloadSize(QString variant, ModelRepository repository,
                                                    std::optional<QString> token, QString endpoint) override;

    // Every file, tensor and shape of the folder read as a load reads them, without the weights.
    bool holdsCompleteModel(const QString& variantFolder) const override;

    const QUrl& hub() const { return m_hub; }

    // The checkpoint on the hub that holds `variant`, e.g. "openai/whisper-small.en".
    static QString checkpointRepository(const QString& variant);
    // The first folder below `root` (depth first, hidden entries skipped) whose name is "openai_whisper-<variant>"
    // or starts with "openai_whisper-<variant>_"; empty when there is none.
    static QString findVariantFolder(const QString& root, const QString& variant);
    static constexpr auto hubEnvironmentVariable = "VESK_MODEL_HUB_URL";

private:
    // The downloader's settings for one call; throws WhisperDownloadError for a name or hub that is not valid.
    WhisperModelDownloader::Settings downloadSettings(const QString& variant, const ModelRepository& repository,
                                                      const std::optional<QString>& token,
                                                      const QString& endpoint) const;

    QUrl m_hub;
};

}  // namespace vesk
