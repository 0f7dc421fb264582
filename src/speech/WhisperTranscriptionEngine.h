#pragma once

#include "config/EnglishSpellingPreference.h"
#include "config/TranscriptionSpeechLanguage.h"
#include "platform/SpeechRecognizer.h"
#include "speech/MeetingLanguage.h"

#include <QCoroTask>
#include <QString>
#include <QVector>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vesk {

// One speech-model variant and its loaded recogniser. Its operations are coroutines on the GUI thread; they
// interleave only where they wait (folder resolution, recogniser creation, each recogniser call), so two
// transcriptions may be in flight on one recogniser and a repair started by one call may drop the recogniser
// under another. Audio of any length is accepted: up to 25 s in one recogniser call, longer audio in 25 s windows
// that overlap by 3 s, each primed with the last words recognised so far.
class WhisperTranscriptionEngine {
public:
    using FolderResolver = std::function<QCoro::Task<std::optional<QString>>()>;

    static constexpr qsizetype windowSamples = 400000;      // 25 s at 16 kHz
    static constexpr qsizetype windowOverlapSamples = 48000; // 3 s
    static constexpr int maxOverlapWords = 48;
    static constexpr int promptWordCount = 36;

    // How much the encoder sees of a window: all 30 s, as the model was trained (dictation and the pass over saved
    // audio), or the audio and a short margin (live chunks, which are a few seconds long and must keep up).
    enum class EncoderContext { fullWindow, fitted };
    // "full_window" or "fitted", as diagnostics lines name them.
    static QString encoderContextName(EncoderContext context);

    // What one transcription gave: the text, and the language the recogniser transcribed it in (the language
    // Settings chose, or the one it detected); empty when nothing was recognised.
    struct Recognition {
        QString text;
        QString language;
    };

    struct DecodingChoice {
        RecognitionOptions options;
        EnglishSpellingPreference spelling;
        TranscriptionSpeechLanguage language;
    };

    WhisperTranscriptionEngine(QString modelVariant, bool preferCPUOnly, FolderResolver resolveModelFolder,
                               std::shared_ptr<SpeechRecognizerFactory> factory);

    const QString& modelVariant() const { return m_modelVariant; }
    bool preferCPUOnly() const { return m_preferCPUOnly; }
    bool isLoaded() const { return m_recognizer != nullptr; }
    // The model writes English only, whatever language it is handed.
    bool isEnglishOnly() const;
    bool didClearRuntimeCacheThisLaunch() const { return m_didClearRuntimeCacheThisLaunch; }
    bool usingCPUFallback() const { return m_usingCPUFallback; }
    // True after a cache repair lost the recogniser and could not make a new one; the next load or
    // transcription tries again.
    bool needsReload() const { return m_recognizer == nullptr && m_repairFailed; }

    // Makes sure a recogniser is present: standard compute units, then again after clearing the compiled-model
    // caches (once per process), then CPU-only. Throws `modelNotInstalled` when there is neither a model folder
    // nor a models root, else the last creation error.
    QCoro::Task<> load();

    // The text of 16 kHz mono samples, trimmed, in the chosen English spelling. `language`: the meeting's language
    // its caller kept; none (dictation) reads Settings at the call. Throws `notLoaded` without a
    // recogniser. A stop requested on `stop`, or the program's stop as it leaves (core/EngineShutdown.h), gives the
    // recognition up on the recogniser's thread at its next layer or step (it throws), so that the recogniser is
    // free for the next call within a fraction of a second.
    QCoro::Task<QString> transcribe(QVector<float> samples, bool suppressBlank,
                                    std::optional<float> noSpeechThreshold = std::nullopt,
                                    EncoderContext context = EncoderContext::fullWindow, std::stop_token stop = {},
                                    std::optional<MeetingLanguage> language = std::nullopt);
    // The same, with the language the text was recognised in.
    QCoro::Task<Recognition> recognise(QVector<float> samples, bool suppressBlank,
                                       std::optional<float> noSpeechThreshold = std::nullopt,
                                       EncoderContext context = EncoderContext::fullWindow, std::stop_token stop = {},
                                       std::optional<MeetingLanguage> language = std::nullopt);

    // The recogniser windows `transcribe` runs for `samples` samples: each costs a full window's encoder.
    static int windowCount(qsizetype samples);

    QCoro::Task<Recognition> transcribeLongAudio(QVector<float> samples, RecognitionOptions options);
    QCoro::Task<Recognition> transcribeWindow(QVector<float> samples, RecognitionOptions options);
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> makeRecognizer(QString modelsRoot,
                                                                  std::optional<QString> modelFolder,
                                                                  RecognizerComputeOptions computeUnits);

    // The options of one transcription in `language`; none reads the language and spelling settings once.
    static DecodingChoice makeDecodingOptions(bool suppressBlank, std::optional<float> noSpeechThreshold,
                                              EncoderContext context = EncoderContext::fullWindow,
                                              std::optional<MeetingLanguage> language = std::nullopt);
    static bool isRuntimeCacheError(const std::exception_ptr& error);

    static const RecognizerComputeOptions& standardComputeUnits();
    static const RecognizerComputeOptions& cpuOnlyComputeUnits();

    // " " followed by the last `promptWordCount` words of `text` (Chinese and Japanese cut into words too), spaced
    // as the text spaces them, as the next window's prompt.
    static QString promptText(const QString& text);

private:
    QCoro::Task<Recognition> repairAndRetry(std::exception_ptr failure, QVector<float> samples, RecognitionOptions options);
    QCoro::Task<> recreateCpuOnly();
    void noteLanguageBeyondModel(TranscriptionSpeechLanguage language);

    QString m_modelVariant;
    bool m_preferCPUOnly;
    FolderResolver m_resolveModelFolder;
    std::shared_ptr<SpeechRecognizerFactory> m_factory;
    std::shared_ptr<SpeechRecognizer> m_recognizer;
    bool m_didClearRuntimeCacheThisLaunch = false;
    bool m_usingCPUFallback = false;
    bool m_repairFailed = false;
    bool m_toldOtherLanguage = false;
};

}  // namespace vesk
