#include "speech/WhisperTranscriptionEngine.h"

#include "core/EngineShutdown.h"
#include "core/WordSplitter.h"
#include "core/Error.h"
#include "core/Logging.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/models/ModelCacheRepair.h"
#include "speech/models/ModelPaths.h"
#include "speech/text/BritishSpellingConverter.h"
#include "speech/text/TranscriptStitcher.h"

#include <QFileInfo>
#include <typeinfo>

VESK_DEFINE_LOG(lcEngineLanguage, "Transcription")

namespace vesk {

namespace {

const QString kBlank = QStringLiteral(" ");
// How far back from the end of the text the prompt's words are first looked for: the prompt's words of English or
// Chinese, with room to spare.
constexpr qsizetype kPromptFirstReach = 256;

// The user-readable description and the error value's own text, lower-cased: what the cache-fault test reads.
QString errorHaystack(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return (e.description() + kBlank + QString::fromLatin1(typeid(e).name()) + kBlank
                + QString::fromStdString(e.what())).toLower();
    } catch (const std::exception& e) {
        const QString text = QString::fromStdString(e.what());
        return (text + kBlank + QString::fromLatin1(typeid(e).name()) + kBlank + text).toLower();
    } catch (...) {
        return {};
    }
}

std::shared_ptr<SpeechRecognizerFactory> requireFactory(const std::shared_ptr<SpeechRecognizerFactory>& factory)
{
    if (!factory)
        throw Error(QStringLiteral("No speech recogniser is available."));
    return factory;
}

}  // namespace

WhisperTranscriptionEngine::WhisperTranscriptionEngine(QString modelVariant, bool preferCPUOnly,
                                                       FolderResolver resolveModelFolder,
                                                       std::shared_ptr<SpeechRecognizerFactory> factory)
    : m_modelVariant(std::move(modelVariant))
    , m_preferCPUOnly(preferCPUOnly)
    , m_resolveModelFolder(std::move(resolveModelFolder))
    , m_factory(std::move(factory))
{
}

const RecognizerComputeOptions& WhisperTranscriptionEngine::standardComputeUnits()
{
    static const RecognizerComputeOptions units{ComputeUnit::cpuAndGPU, std::nullopt, ComputeUnit::cpuAndNeuralEngine};
    return units;
}

const RecognizerComputeOptions& WhisperTranscriptionEngine::cpuOnlyComputeUnits()
{
    static const RecognizerComputeOptions units{ComputeUnit::cpuOnly, ComputeUnit::cpuOnly, ComputeUnit::cpuOnly};
    return units;
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> WhisperTranscriptionEngine::makeRecognizer(
    QString modelsRoot, std::optional<QString> modelFolder, RecognizerComputeOptions computeUnits)
{
    RecognizerConfiguration configuration;
    configuration.modelVariant = m_modelVariant;
    configuration.downloadBase = std::move(modelsRoot);
    configuration.modelFolder = std::move(modelFolder);
    configuration.computeOptions = computeUnits;
    configuration.verbose = false;
    configuration.logLevel = RecognizerLogLevel::error;
    configuration.prewarm = false;
    configuration.load = true;
    configuration.download = false;
    configuration.useBackgroundDownloadSession = false;
    auto factory = requireFactory(m_factory);
    co_return co_await factory->create(std::move(configuration));
}

QCoro::Task<> WhisperTranscriptionEngine::load()
{
    if (m_recognizer)
        co_return;
    const QString root = ModelPaths::modelsRoot();
    const std::optional<QString> path = co_await m_resolveModelFolder();
    if (!path && !QFileInfo::exists(root))
        throw WhisperTranscriptionError(WhisperTranscriptionError::modelNotInstalled);

    if (m_preferCPUOnly) {
        m_recognizer = co_await makeRecognizer(root, path, cpuOnlyComputeUnits());
        m_usingCPUFallback = true;
        m_repairFailed = false;
        co_return;
    }

    // Up to three attempts; only the last error reaches the caller.
    std::exception_ptr failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool cpuOnly = attempt == 2;
        if (attempt == 1) {
            m_recognizer.reset();
            if (!m_didClearRuntimeCacheThisLaunch) {
                m_didClearRuntimeCacheThisLaunch = true;
                ModelCacheRepair::clearCaches();
            }
        }
        try {
            m_recognizer = co_await makeRecognizer(root, path, cpuOnly ? cpuOnlyComputeUnits() : standardComputeUnits());
            m_usingCPUFallback = cpuOnly;
            m_repairFailed = false;
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    std::rethrow_exception(failure);
}

WhisperTranscriptionEngine::DecodingChoice WhisperTranscriptionEngine::makeDecodingOptions(
    bool suppressBlank, std::optional<float> noSpeechThreshold, EncoderContext context,
    std::optional<MeetingLanguage> given)
{
    const MeetingLanguage chosen = given ? *given : MeetingLanguage::fromSettings();
    const TranscriptionSpeechLanguage language = chosen.speech();
    const EnglishSpellingPreference spelling = chosen.spelling();
    // Everything else keeps the recogniser's defaults, which are the engine's: they are written once, in
    // RecognitionOptions.
    RecognitionOptions options;
    const bool detect = language == TranscriptionSpeechLanguage::autoDetect;
    options.language = detect ? QStringLiteral("en") : language.rawValue();
    options.detectLanguage = detect;
    options.suppressBlank = suppressBlank;
    if (noSpeechThreshold)
        options.noSpeechThreshold = *noSpeechThreshold;
    options.reducedEncoderContext = context == EncoderContext::fitted;
    return {options, spelling, language};
}

bool WhisperTranscriptionEngine::isEnglishOnly() const
{
    // Whisper's English-only checkpoints carry the ".en" suffix.
    return m_modelVariant.endsWith(QLatin1String(".en"));
}

void WhisperTranscriptionEngine::noteLanguageBeyondModel(TranscriptionSpeechLanguage language)
{
    // Such a model writes English whatever it is told; said once, so that a meeting's log shows why.
    if (m_toldOtherLanguage || !isEnglishOnly() || language == TranscriptionSpeechLanguage::english)
        return;
    m_toldOtherLanguage = true;
    qCWarning(lcEngineLanguage, "%s is English-only: handed the language \"%s\", it recognises English.",
              qUtf8Printable(m_modelVariant), qUtf8Printable(language.rawValue()));
}

QString WhisperTranscriptionEngine::encoderContextName(EncoderContext context)
{
    return context == EncoderContext::fitted ? QStringLiteral("fitted") : QStringLiteral("full_window");
}

bool WhisperTranscriptionEngine::isRuntimeCacheError(const std::exception_ptr& error)
{
    static const QStringList markers{QStringLiteral("mpsgraph"), QStringLiteral("e5rt"), QStringLiteral("e5bundlecache"),
                                     QStringLiteral("no such file"), QStringLiteral("cannot open input file")};
    const QString haystack = errorHaystack(error);
    for (const QString& marker : markers) {
        if (haystack.contains(marker))
            return true;
    }
    return false;
}

QCoro::Task<QString> WhisperTranscriptionEngine::transcribe(QVector<float> samples, bool suppressBlank,
                                                            std::optional<float> noSpeechThreshold,
                                                            EncoderContext context, std::stop_token stop,
                                                            std::optional<MeetingLanguage> language)
{
    QCoro::Task<Recognition> recognising =
        recognise(std::move(samples), suppressBlank, noSpeechThreshold, context, std::move(stop), language);
    co_return (co_await recognising).text;
}

QCoro::Task<WhisperTranscriptionEngine::Recognition> WhisperTranscriptionEngine::recognise(
    QVector<float> samples, bool suppressBlank, std::optional<float> noSpeechThreshold, EncoderContext context,
    std::stop_token stop, std::optional<MeetingLanguage> language)
{
    // A repair that could not make a new recogniser must not silence the engine for the rest of the process:
    // the next call loads again (and fails with the load's own error when that still cannot work).
    if (needsReload())
        co_await load();
    if (!m_recognizer)
        throw WhisperTranscriptionError(WhisperTranscriptionError::notLoaded);

    DecodingChoice choice = makeDecodingOptions(suppressBlank, noSpeechThreshold, context, language);
    noteLanguageBeyondModel(choice.language);
    // The program leaving stops the recognition as the caller's own stop does, whoever started it.
    const JoinedStop joined(stop, EngineShutdown::stopToken());
    choice.options.stop = joined.token();
    Recognition recognition;
    std::exception_ptr failure;
    try {
        recognition = co_await transcribeLongAudio(samples, choice.options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        recognition = co_await repairAndRetry(failure, std::move(samples), choice.options);

    if (choice.language.allowsEnglishSpelling() && choice.spelling == EnglishSpellingPreference::british)
        recognition.text = BritishSpellingConverter::convert(recognition.text);
    co_return recognition;
}

QCoro::Task<WhisperTranscriptionEngine::Recognition> WhisperTranscriptionEngine::repairAndRetry(std::exception_ptr failure, QVector<float> samples,
                                                                RecognitionOptions options)
{
    if (!isRuntimeCacheError(failure))
        std::rethrow_exception(failure);

    if (!m_didClearRuntimeCacheThisLaunch) {
        m_didClearRuntimeCacheThisLaunch = true;
        ModelCacheRepair::clearCaches();
        m_recognizer.reset();
        m_usingCPUFallback = false;
        m_repairFailed = true;  // cleared by a load that succeeds
        co_await load();
    } else if (!m_usingCPUFallback) {
        co_await recreateCpuOnly();
    } else {
        std::rethrow_exception(failure);
    }
    co_return co_await transcribeLongAudio(std::move(samples), std::move(options));
}

QCoro::Task<> WhisperTranscriptionEngine::recreateCpuOnly()
{
    m_recognizer.reset();
    m_usingCPUFallback = true;
    m_repairFailed = true;
    const QString root = ModelPaths::modelsRoot();
    const std::optional<QString> path = co_await m_resolveModelFolder();
    m_recognizer = co_await makeRecognizer(root, path, cpuOnlyComputeUnits());
    m_repairFailed = false;
}

QString WhisperTranscriptionEngine::promptText(const QString& text)
{
    // Only the end of the text is split, from a place where its words start afresh, reaching further back while
    // that gives too few words: the prompt then costs the same in a long transcript as in a short one, also in
    // Chinese or Japanese, which run on without a blank.
    QList<WordSplitter::Word> words;
    qsizetype from = -1;
    for (qsizetype reach = kPromptFirstReach; from != 0; reach *= 2) {
        const qsizetype start = TranscriptStitcher::resplitStart(text, text.size() - reach);
        if (start == from)
            continue;
        from = start;
        words = WordSplitter::split(QStringView(text).sliced(from));
        if (words.size() >= promptWordCount)
            break;
    }
    if (words.size() > promptWordCount)
        words = words.mid(words.size() - promptWordCount);
    return kBlank + WordSplitter::join(words);
}

int WhisperTranscriptionEngine::windowCount(qsizetype samples)
{
    // As transcribeLongAudio steps: one window, then one more per window less its overlap that the audio runs on.
    if (samples <= windowSamples)
        return 1;
    const qsizetype step = windowSamples - windowOverlapSamples;
    return 1 + int((samples - windowSamples + step - 1) / step);
}

QCoro::Task<WhisperTranscriptionEngine::Recognition> WhisperTranscriptionEngine::transcribeLongAudio(
    QVector<float> samples, RecognitionOptions options)
{
    const qsizetype n = samples.size();
    if (n <= windowSamples)
        co_return co_await transcribeWindow(std::move(samples), std::move(options));

    // The language of the first window that recognised anything speaks for the whole audio.
    QString language;
    QString previous;
    qsizetype start = 0;
    qsizetype unclampedEnd = windowSamples;
    qsizetype end = windowSamples;
    RecognitionOptions windowOptions = options;
    while (true) {
        const Recognition window = co_await transcribeWindow(samples.mid(start, end - start), windowOptions);
        if (language.isEmpty())
            language = window.language;
        const QString stitched = TranscriptStitcher::stitch(previous, window.text, maxOverlapWords);
        if (unclampedEnd >= n)
            co_return Recognition{stitched.trimmed(), language};
        start = end - windowOverlapSamples;
        unclampedEnd = start + windowSamples;
        end = std::min(n, unclampedEnd);
        previous = stitched;

        windowOptions = options;
        const SpeechTokenizer* tokenizer = m_recognizer ? m_recognizer->tokenizer() : nullptr;
        if (!stitched.isEmpty() && tokenizer) {
            const QList<int> tokens = tokenizer->encode(promptText(stitched));
            if (!tokens.isEmpty())
                windowOptions.promptTokens += tokens;
        }
    }
}

QCoro::Task<WhisperTranscriptionEngine::Recognition> WhisperTranscriptionEngine::transcribeWindow(
    QVector<float> samples, RecognitionOptions options)
{
    // Keeps the recogniser alive across the call even when a repair elsewhere drops the engine's reference.
    const std::shared_ptr<SpeechRecognizer> recognizer = m_recognizer;
    if (!recognizer)
        throw WhisperTranscriptionError(WhisperTranscriptionError::notLoaded);
    const QList<RecognitionResult> results = co_await recognizer->transcribe(std::move(samples), std::move(options));
    Recognition recognition;
    for (const RecognitionResult& result : results) {
        const QString text = result.text.trimmed();
        if (text.isEmpty())
            continue;
        recognition.text = TranscriptStitcher::stitch(recognition.text, text, maxOverlapWords);
        if (recognition.language.isEmpty())
            recognition.language = result.language;
    }
    recognition.text = recognition.text.trimmed();
    co_return recognition;
}

}  // namespace vesk
