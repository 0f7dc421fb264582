#pragma once

#include "core/Clock.h"
#include "platform/SpeechRecognizer.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QNetworkAccessManager>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

namespace vesk::test {

// What one recogniser call answers: texts (one result each), or an error with the given text. A delay is spent
// on the shared clock (a FakeClock in tests), so a test decides when the call ends.
struct ScriptedAnswer {
    QStringList texts;
    std::optional<QString> error;
    std::chrono::milliseconds delay{0};

    static ScriptedAnswer text(QString t, std::chrono::milliseconds delay = {}) { return {{std::move(t)}, {}, delay}; }
    static ScriptedAnswer failure(QString e) { return {{}, std::move(e), {}}; }
};

struct RecordedCall {
    qsizetype sampleCount = 0;
    float firstSample = 0.0f;
    float lastSample = 0.0f;
    RecognitionOptions options;
    QString modelVariant;  // of the recogniser that was called
};

// The script and the record shared by a factory and every recogniser it made.
struct RecognizerScript {
    QList<ScriptedAnswer> answers;          // used first, in order
    ScriptedAnswer standing;                // then this, for every further call
    QList<std::optional<QString>> creations;  // per create(): an error text, or none for success; then success
    QStringList failingVariants;              // every create() of these fails, as a broken model's does
    QStringList damagedVariants;              // every create() of these fails, as a model with a truncated file's does
    // What a call left to detect the language reports; none: the language it was handed, as otherwise.
    std::optional<QString> detectedLanguage;
    bool withTokenizer = true;
    // While set, every create() waits for it before it answers: a test holds a model load open with it.
    std::optional<QFuture<void>> creationGate;

    QList<RecognizerConfiguration> configurations;  // every create() call, failed ones included
    QList<RecordedCall> calls;
    QStringList encodedTexts;
    int recognizersAlive = 0;
};

// A tokenizer that gives one token per word: the word's length.
class WordLengthTokenizer final : public SpeechTokenizer {
public:
    explicit WordLengthTokenizer(std::shared_ptr<RecognizerScript> script) : m_script(std::move(script)) {}
    QList<int> encode(const QString& text) const override;
    QString decode(const QList<int>& tokens) const override;

private:
    std::shared_ptr<RecognizerScript> m_script;
};

class ScriptedRecognizer final : public SpeechRecognizer {
public:
    explicit ScriptedRecognizer(std::shared_ptr<RecognizerScript> script, QString modelVariant = {});
    ~ScriptedRecognizer() override;
    QCoro::Task<QList<RecognitionResult>> transcribe(QVector<float> samples, RecognitionOptions options) override;
    const SpeechTokenizer* tokenizer() const override;

private:
    std::shared_ptr<RecognizerScript> m_script;
    WordLengthTokenizer m_tokenizer;
    QString m_modelVariant;
};

// Creates scripted recognisers; downloads model trees over HTTP from a model host (the local fake web service):
// GET <host>/<organisation>/<name>/<variant>/files gives one relative path per line, each fetched from
// <host>/<organisation>/<name>/<variant>/<path> and written below the variant folder.
class ScriptedRecognizerFactory final : public SpeechRecognizerFactory {
public:
    explicit ScriptedRecognizerFactory(std::shared_ptr<RecognizerScript> script = std::make_shared<RecognizerScript>(),
                                       QUrl modelHost = {});

    std::shared_ptr<RecognizerScript> script() const { return m_script; }

    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(RecognizerConfiguration configuration) override;
    QCoro::Task<QString> download(QString variant, QString downloadBase, bool useBackgroundSession,
                                  ModelRepository repository, std::optional<QString> token, QString endpoint,
                                  DownloadProgress progress) override;
    // Answers with the size set in `announcedSizes` for the variant, nullopt for any other.
    QCoro::Task<std::optional<qint64>> downloadSize(QString variant, ModelRepository repository,
                                                    std::optional<QString> token, QString endpoint) override;
    // Complete when each component holds its file as the model host serves it, every byte of it.
    bool holdsCompleteModel(const QString& variantFolder) const override;

    struct DownloadCall {
        QString variant;
        QString downloadBase;
        bool useBackgroundSession;
        ModelRepository repository;
        std::optional<QString> token;
        QString endpoint;
    };
    QList<DownloadCall> downloads;
    QMap<QString, qint64> announcedSizes;
    QStringList sizeRequests;

private:
    std::shared_ptr<RecognizerScript> m_script;
    QUrl m_modelHost;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

// Resumes on a later turn of the event loop, so that scripted work never completes inside its caller.
QCoro::Task<> nextTurn();

}  // namespace vesk::test
