#include "ScriptedRecognizer.h"

#include "core/Error.h"
#include "core/Wakeup.h"
#include "platform/ModelFilesDamagedError.h"
#include "platform/ModelHostUnreachableError.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

namespace vesk::test {

QCoro::Task<> nextTurn()
{
    Wakeup wakeup;
    QTimer::singleShot(0, &wakeup, &Wakeup::fire);
    co_await qCoro(&wakeup, &Wakeup::fired);
}

QList<int> WordLengthTokenizer::encode(const QString& text) const
{
    m_script->encodedTexts << text;
    QList<int> tokens;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        tokens << int(word.size());
    return tokens;
}

QString WordLengthTokenizer::decode(const QList<int>& tokens) const
{
    QStringList words;
    for (int length : tokens)
        words << QString(length, QLatin1Char('x'));
    return words.join(QLatin1Char(' '));
}

ScriptedRecognizer::ScriptedRecognizer(std::shared_ptr<RecognizerScript> script, QString modelVariant)
    : m_script(std::move(script)), m_tokenizer(m_script), m_modelVariant(std::move(modelVariant))
{
    m_script->recognizersAlive += 1;
}

ScriptedRecognizer::~ScriptedRecognizer()
{
    m_script->recognizersAlive -= 1;
}

QCoro::Task<QList<RecognitionResult>> ScriptedRecognizer::transcribe(QVector<float> samples, RecognitionOptions options)
{
    const auto script = m_script;
    script->calls.append({samples.size(), samples.isEmpty() ? 0.0f : samples.first(),
                          samples.isEmpty() ? 0.0f : samples.last(), options, m_modelVariant});
    const ScriptedAnswer answer = script->answers.isEmpty() ? script->standing : script->answers.takeFirst();
    if (answer.delay > std::chrono::milliseconds::zero())
        co_await Clock::shared().sleepFor(answer.delay);
    else
        co_await nextTurn();
    if (answer.error)
        throw Error(*answer.error);
    const QString reported =
        options.detectLanguage && script->detectedLanguage ? *script->detectedLanguage : options.language;
    QList<RecognitionResult> results;
    for (const QString& text : answer.texts)
        results.append(RecognitionResult{text, reported});
    co_return results;
}

const SpeechTokenizer* ScriptedRecognizer::tokenizer() const
{
    return m_script->withTokenizer ? &m_tokenizer : nullptr;
}

ScriptedRecognizerFactory::ScriptedRecognizerFactory(std::shared_ptr<RecognizerScript> script, QUrl modelHost)
    : m_script(std::move(script)), m_modelHost(std::move(modelHost)), m_network(std::make_shared<QNetworkAccessManager>())
{
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> ScriptedRecognizerFactory::create(RecognizerConfiguration configuration)
{
    const auto script = m_script;
    script->configurations.append(configuration);
    std::optional<QString> outcome = script->creations.isEmpty() ? std::nullopt : script->creations.takeFirst();
    if (script->failingVariants.contains(configuration.modelVariant))
        outcome = QStringLiteral("the %1 model will not load").arg(configuration.modelVariant);
    const bool damaged = script->damagedVariants.contains(configuration.modelVariant);
    co_await nextTurn();
    if (std::optional<QFuture<void>> gate = script->creationGate)
        co_await *gate;
    if (damaged)
        throw ModelFilesDamagedError(QStringLiteral("The model file %1/AudioEncoder.mlmodelc/model.safetensors is truncated.")
                                         .arg(configuration.modelFolder.value_or(configuration.modelVariant)));
    if (outcome)
        throw Error(*outcome);
    co_return std::make_shared<ScriptedRecognizer>(script, configuration.modelVariant);
}

QCoro::Task<QString> ScriptedRecognizerFactory::download(QString variant, QString downloadBase,
                                                         bool useBackgroundSession, ModelRepository repository,
                                                         std::optional<QString> token, QString endpoint,
                                                         DownloadProgress progress)
{
    downloads.append({variant, downloadBase, useBackgroundSession, repository, token, endpoint});
    const QString host = endpoint.isEmpty() ? m_modelHost.toString() : endpoint;
    const QString base = host + QLatin1Char('/') + repository.organisation + QLatin1Char('/') + repository.name
        + QLatin1Char('/') + variant + QLatin1Char('/');
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    const auto fetch = [network](const QString& url) -> QCoro::Task<QByteArray> {
        QNetworkRequest request{QUrl(url)};
        request.setTransferTimeout(10000);
        QNetworkReply* reply = co_await network->get(request);
        // The reply is still inside its own signal here: it goes later, never now.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError && status == 0)
            throw ModelHostUnreachableError(QStringLiteral("The model host could not be reached."));
        if (status != 200)
            throw Error(QStringLiteral("The model download failed (HTTP %1).").arg(status));
        co_return reply->readAll();
    };

    const QStringList files = QString::fromUtf8(co_await fetch(base + QStringLiteral("files"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString folder = downloadBase + QStringLiteral("/models/") + repository.organisation + QLatin1Char('/')
        + repository.name + QStringLiteral("/openai_whisper-") + variant;
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray body = co_await fetch(base + files[i]);
        const QString target = folder + QLatin1Char('/') + files[i];
        QDir().mkpath(QFileInfo(target).path());
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            throw Error(QStringLiteral("Could not write %1.").arg(target));
        if (progress)
            progress(double(i + 1) / double(files.size()));
    }
    co_return folder;
}

QCoro::Task<std::optional<qint64>> ScriptedRecognizerFactory::downloadSize(QString variant, ModelRepository,
                                                                          std::optional<QString>, QString)
{
    sizeRequests.append(variant);
    co_await nextTurn();
    co_return announcedSizes.contains(variant) ? std::optional<qint64>(announcedSizes.value(variant)) : std::nullopt;
}

bool ScriptedRecognizerFactory::holdsCompleteModel(const QString& variantFolder) const
{
    for (const QString& component : {QStringLiteral("MelSpectrogram"), QStringLiteral("AudioEncoder"), QStringLiteral("TextDecoder")}) {
        const QString name = component + QStringLiteral(".mlmodelc/model.bin");
        QFile file(variantFolder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != "weights of " + name.toUtf8())
            return false;
    }
    return true;
}

}  // namespace vesk::test
