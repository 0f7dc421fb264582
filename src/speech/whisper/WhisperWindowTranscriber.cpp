#include "speech/whisper/WhisperWindowTranscriber.h"

#include "speech/whisper/CompressionRatio.h"
#include "speech/whisper/ComputePool.h"
#include "speech/whisper/WhisperEncoder.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperStepPairing.h"
#include "speech/whisper/WhisperTokenSampler.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Sampling draws from a fixed sequence, so the same audio and options always give the same text.
constexpr std::uint32_t samplingSeed = 0x5eed;
constexpr auto englishCode = "en";

float softmaxAt(const float* logits, int size, int token)
{
    const float top = *std::max_element(logits, logits + size);
    double sum = 0.0;
    for (int i = 0; i < size; ++i)
        sum += std::exp(static_cast<double>(logits[i] - top));
    return static_cast<float>(std::exp(static_cast<double>(logits[token] - top)) / sum);
}

}  // namespace

struct WhisperWindowTranscriber::Attempt {
    QList<int> tokens;
    QString text;
    float sumLogProb = 0.0f;
    float firstTokenLogProb = 0.0f;
    bool sampledAny = false;
};

RecognitionResult WhisperWindowResult::toRecognitionResult() const
{
    RecognitionResult r;
    r.text = text;
    r.language = language;
    r.avgLogProb = avgLogProb;
    r.noSpeechProb = noSpeechProb;
    r.compressionRatio = compressionRatio;
    r.temperature = temperature;
    return r;
}

WhisperWindowTranscriber::WhisperWindowTranscriber(const WhisperModel& model, ComputePool& pool)
    : m_model(model), m_pool(pool), m_decoder(model, pool), m_pairing(WhisperStepPairing::shared(model, pool))
{
    const auto& tokenizer = model.tokenizer();
    const int vocabulary = model.dimensions().vocabularySize;
    const int endOfText = model.specials().endOfText;
    for (int id = 0; id < vocabulary; ++id) {
        // Rows the tokenizer cannot spell are never text either.
        if (id != endOfText && (id >= tokenizer.size() || tokenizer.isSpecial(id)))
            m_controlTokens.push_back(id);
    }
    for (int id : tokenizer.encode(QStringLiteral(" ")))
        m_blankTokens.push_back(id);
    m_blankTokens.push_back(endOfText);
}

WhisperWindowTranscriber::~WhisperWindowTranscriber() = default;

int WhisperWindowTranscriber::encoderFrames(std::int64_t count, bool reducedContext) const
{
    const auto& frontEnd = m_model.frontEnd();
    const int full = frontEnd.settings().windowFrames();
    if (!reducedContext || count >= frontEnd.settings().windowSamples())
        return full;
    const int covering = frontEnd.framesCovering(count) + reducedContextMarginFrames;
    const int rounded = (covering + reducedContextGranule - 1) / reducedContextGranule * reducedContextGranule;
    return std::clamp(rounded, reducedContextGranule, full);
}

std::optional<int> WhisperWindowTranscriber::chooseLanguage(const RecognitionOptions& options, QString& language)
{
    if (!m_model.isMultilingual()) {
        language = QLatin1String(englishCode);
        return std::nullopt;
    }
    if (!options.detectLanguage) {
        const auto token = m_model.languageToken(options.language);
        if (!token)
            throw WhisperRecognitionError(QStringLiteral("The speech model does not know the language \"%1\".").arg(options.language));
        language = options.language;
        return token;
    }
    // Detection: the language token the model finds most likely right after <|startoftranscript|>.
    m_decoder.truncate(0);
    const auto& logits = m_decoder.advance({m_model.specials().startOfTranscript}, {0});
    const auto& languages = m_model.languages();
    const auto best = std::max_element(languages.begin(), languages.end(),
                                       [&](const auto& a, const auto& b) { return logits[a.second] < logits[b.second]; });
    language = best->first;
    return best->second;
}

WhisperWindowTranscriber::Attempt WhisperWindowTranscriber::decodeAttempt(const WhisperDecodingPrompt& prompt,
                                                                          const RecognitionOptions& options, float temperature,
                                                                          int attempt)
{
    WhisperTokenSampler::Rules rules;
    rules.suppressed = m_controlTokens;
    for (int token : options.suppressTokens)
        rules.suppressed.push_back(token);
    if (options.suppressBlank)
        rules.suppressedAtStart = m_blankTokens;
    rules.temperature = temperature;
    rules.topK = options.topK;
    WhisperTokenSampler sampler(std::move(rules), samplingSeed + static_cast<std::uint32_t>(attempt));

    m_decoder.truncate(static_cast<int>(prompt.tokens.size()));
    Attempt result;
    m_logits = m_promptLogits;
    const int endOfText = m_model.specials().endOfText;
    for (int step = 0; step < prompt.sampleLimit; ++step) {
        WhisperRecognitionAbandoned::throwIf(options.stop);
        const auto choice = sampler.choose(m_logits, step == 0);
        result.sumLogProb += choice.logProbability;
        if (step == 0) {
            result.firstTokenLogProb = choice.logProbability;
            result.sampledAny = true;
        }
        if (choice.token == endOfText)
            break;
        result.tokens.append(choice.token);
        if (result.tokens.size() == prompt.sampleLimit)
            break;
        m_logits = m_pairing->step(m_decoder, {choice.token}, {0});
    }
    result.text = m_model.tokenizer().decode(result.tokens);
    return result;
}

WhisperWindowResult WhisperWindowTranscriber::transcribe(const float* samples, std::int64_t count,
                                                         const RecognitionOptions& options)
{
    // Two transcriptions at once (a meeting's two streams) each compute on their own thread, and the decoder's steps
    // run together with the other's. The decoding joins from here, before the encoder: a transcription whose
    // encoder finishes first then waits for the other's prompt, lending its core to that encoder, instead of taking
    // its steps alone while the other is still encoding.
    WhisperRecognitionAbandoned::throwIf(options.stop);
    const ComputePool::Occupant occupant(m_pool);
    const WhisperStepPairing::Member member(*m_pairing);
    const auto& frontEnd = m_model.frontEnd();
    count = std::clamp<std::int64_t>(count, 0, frontEnd.settings().windowSamples());
    WhisperWindowResult result;
    result.encoderFrames = encoderFrames(count, options.reducedEncoderContext);
    const auto& features = frontEnd.compute(m_pool, samples, count, result.encoderFrames, m_frontEndWork);
    const auto& states = WhisperEncoder::encode(m_model, m_pool, features, result.encoderFrames, m_encoderWork,
                                               options.stop);
    if (result.encoderFrames < frontEnd.settings().windowFrames()) {
        m_decoder.setAudio(states, result.encoderFrames / 2);
    } else {
        // A full window is seconds of arithmetic, next to which allocating its arrays again costs nothing; kept,
        // they would sit beside the decoder's caches and raise the peak memory by a tenth of the weights. Only the
        // short windows of live chunks, a few seconds apart, keep theirs.
        const std::vector<float> audio = std::move(m_encoderWork.states);
        m_encoderWork = {};
        m_frontEndWork = {};
        m_decoder.setAudio(audio, result.encoderFrames / 2);
    }
    const auto languageToken = chooseLanguage(options, result.language);
    const auto prompt = WhisperDecodingPrompt::build(options, m_model.specials(), languageToken, m_model.dimensions().textContext);
    result.decoderInput = prompt.tokens;

    // The prompt is run once; every attempt continues from its cached keys and values.
    m_decoder.truncate(0);
    const int vocabulary = m_model.dimensions().vocabularySize;
    const int last = static_cast<int>(prompt.tokens.size()) - 1;
    const auto& prefill = m_pairing->step(m_decoder, prompt.tokens, {prompt.startOfTranscriptIndex, last});
    result.noSpeechProb = softmaxAt(prefill.data(), vocabulary, m_model.specials().noSpeech);
    m_promptLogits.assign(prefill.begin() + vocabulary, prefill.end());

    const int attempts = 1 + std::max(0, options.temperatureFallbackCount);
    Attempt accepted;
    for (int i = 0; i < attempts; ++i) {
        if (i > 0 && options.temperatureIncrementOnFallback <= 0.0f)
            break;  // a further attempt at the same temperature would repeat this one
        const float temperature = options.temperature + static_cast<float>(i) * options.temperatureIncrementOnFallback;
        accepted = decodeAttempt(prompt, options, temperature, i);
        result.attempts = i + 1;
        result.temperature = temperature;
        result.avgLogProb = accepted.sumLogProb / static_cast<float>(accepted.tokens.size() + 1);
        result.firstTokenLogProb = accepted.firstTokenLogProb;
        result.compressionRatio = compressionRatio(accepted.text);

        bool failed = false;
        if (options.compressionRatioThreshold && result.compressionRatio > *options.compressionRatioThreshold)
            failed = true;
        if (options.logProbThreshold && result.avgLogProb < *options.logProbThreshold)
            failed = true;
        if (options.firstTokenLogProbThreshold && accepted.sampledAny
            && result.firstTokenLogProb < *options.firstTokenLogProbThreshold)
            failed = true;
        if (options.noSpeechThreshold && result.noSpeechProb > *options.noSpeechThreshold && options.logProbThreshold
            && result.avgLogProb < *options.logProbThreshold)
            failed = false;  // silence: another temperature would only invent words
        if (!failed)
            break;
    }

    result.tokens = accepted.tokens;
    result.silent = options.noSpeechThreshold && result.noSpeechProb > *options.noSpeechThreshold
        && !(options.logProbThreshold && result.avgLogProb > *options.logProbThreshold);
    result.text = result.silent ? QString() : accepted.text;
    return result;
}

}  // namespace vesk
