#include "screenrecording/ScreenRecordingTranscriptService.h"

#include "core/Wakeup.h"
#include "platform/TakeAudioDecoder.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/models/ModelPaths.h"
#include "speech/text/TranscriptStitcher.h"

#include <QCoroSignal>
#include <QPointer>

namespace vesk {

namespace {

QString describeKind(ScreenRecordingTranscriptService::TranscriptError::Kind kind)
{
    using Kind = ScreenRecordingTranscriptService::TranscriptError::Kind;
    switch (kind) {
    case Kind::notAuthorized:
        return QStringLiteral("Speech recognition permission is required for transcripts.");
    case Kind::unavailable:
        break;
    }
    return QStringLiteral("Speech recognition is unavailable right now.");
}

constexpr qsizetype samplesOf(double seconds)
{
    return qsizetype(seconds * TakeAudioDecoder::sampleRate);
}

}  // namespace

ScreenRecordingTranscriptService::TranscriptError::TranscriptError(Kind kind) : Error(describeKind(kind)), m_kind(kind)
{
}

// One transcription: decided once, by its end or by a cancel, whichever comes first.
struct ScreenRecordingTranscriptService::Run {
    Wakeup decided;
    CancellationToken token;
    std::optional<QString> text;
    std::exception_ptr error;
};

ScreenRecordingTranscriptService::ScreenRecordingTranscriptService(TakeAudioDecoder& decoder, QObject* parent)
    : QObject(parent), m_decoder(decoder)
{
}

ScreenRecordingTranscriptService::~ScreenRecordingTranscriptService()
{
    cancel();
}

void ScreenRecordingTranscriptService::setTranscript(const QString& text)
{
    if (m_transcript == text)
        return;
    m_transcript = text;
    emit transcriptChanged();
}

void ScreenRecordingTranscriptService::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void ScreenRecordingTranscriptService::setLastError(const std::optional<QString>& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void ScreenRecordingTranscriptService::finish(const std::shared_ptr<Run>& run, std::exception_ptr error)
{
    if (run->decided.hasFired())
        return;
    if (error)
        setLastError(exceptionText(error));
    // Words already recognised are the result, whatever ended the run.
    if (!m_transcript.trimmed().isEmpty() || !error)
        run->text = m_transcript;
    else
        run->error = error;
    if (m_run == run) {
        m_run.reset();
        setRunning(false);
    }
    run->decided.fire();
}

void ScreenRecordingTranscriptService::cancel()
{
    if (const std::shared_ptr<Run> run = m_run) {
        run->token.cancel();
        finish(run, std::make_exception_ptr(CancelledError()));
    }
    setRunning(false);
}

QCoro::Task<QString> ScreenRecordingTranscriptService::transcribe(QString filePath)
{
    cancel();
    setTranscript(QString());
    setLastError(std::nullopt);
    const bool meetingModel = ModelPaths::meetingModelFolder().has_value();
    if (!meetingModel && !SpeechEngines::isDictationModelInstalled())
        throw TranscriptError(TranscriptError::Kind::unavailable);

    auto run = std::make_shared<Run>();
    m_run = run;
    setRunning(true);
    recognise(filePath, run);
    if (!run->decided.hasFired())
        co_await qCoro(&run->decided, &Wakeup::fired);
    if (run->error)
        std::rethrow_exception(run->error);
    QString text = *run->text;
    co_return text;
}

QCoro::Task<> ScreenRecordingTranscriptService::recognise(QString filePath, std::shared_ptr<Run> run)
{
    QPointer<ScreenRecordingTranscriptService> self(this);
    std::exception_ptr failure;
    try {
        auto decoding = m_decoder.decode(filePath, maximumSeconds);
        const QVector<float> samples = co_await decoding;
        run->token.throwIfCancelled();
        WhisperTranscriptionEngine* engine = nullptr;
        if (ModelPaths::meetingModelFolder()) {
            auto loading = SpeechEngines::ensureMeetingModelLoaded();
            co_await loading;
            engine = &SpeechEngines::meetingEngine();
        } else {
            auto loading = SpeechEngines::ensureDictationModelLoaded();
            co_await loading;
            engine = &SpeechEngines::dictationEngine();
        }
        QString text;
        const qsizetype step = samplesOf(windowSeconds - windowOverlapSeconds);
        for (qsizetype start = 0; start < samples.size(); start += step) {
            run->token.throwIfCancelled();
            const QVector<float> window = samples.mid(start, samplesOf(windowSeconds));
            auto recognising = engine->transcribe(window, false);
            const QString words = co_await recognising;
            run->token.throwIfCancelled();
            if (!self)
                co_return;
            text = TranscriptStitcher::stitch(text, words, WhisperTranscriptionEngine::maxOverlapWords);
            setTranscript(text);
            if (start + samplesOf(windowSeconds) >= samples.size())
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || run->decided.hasFired())
        co_return;
    finish(run, failure);
}

}  // namespace vesk
