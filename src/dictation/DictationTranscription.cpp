// The transcription run of one take: microphone stop, model load, the engine under its time-out, clean-up and
// vocabulary, then delivery or the result panel; the watchdog ends a run that hangs anywhere else.
#include "dictation/DictationService.h"

#include "audio/AudioCaptureService.h"
#include "config/AppSettings.h"
#include "core/Async.h"
#include "dictation/DictationHistoryStore.h"
#include "dictation/DictationLimits.h"
#include "dictation/DictationMessages.h"
#include "dictation/DictationPanels.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/VocabularyCorrector.h"

#include <QPointer>

namespace vesk {

namespace {

// The warning for a failed engine call.
QString transcriptionErrorMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return DictationMessages::timedOut;
    } catch (const WhisperTranscriptionError& e) {
        if (e.which() == WhisperTranscriptionError::notLoaded)
            return DictationMessages::modelUnavailable;
    } catch (...) {
    }
    return DictationMessages::transcriptionFailureMessage(error);
}

QString correctedText(const QString& recognised, bool cleanUp)
{
    // Controls go first, so that one at an edge does not shield the spaces beside it from the trimming.
    const QString cleaned =
        DictationTextCleanup::cleanUpDictatedText(DictationTextCleanup::withoutControlCharacters(recognised).trimmed(),
                                                  cleanUp);
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    return VocabularyCorrector::apply(cleaned, AppSettings::vocabularyCorrections());
}

}  // namespace

QCoro::Task<> DictationService::runTranscription(RunRequest request)
{
    QPointer<DictationService> self(this);
    const quint64 token = request.token;

    // The application in front at the stop; the one at the start stays where it was taken.
    const std::optional<qint64> stopPID = co_await m_parts.desktop.focusedApplicationPID();
    if (!self || ownedByNewerDictation(request))
        co_return;
    DictationHostContext context;
    context.startPID = m_dictationHostContext && m_dictationHostContext->startPID ? m_dictationHostContext->startPID : stopPID;
    context.stopPID = stopPID;
    if (isActive(token))
        m_dictationHostContext = context;

    co_await Clock::shared().sleepFor(DictationLimits::microphoneStopPause);
    if (!self || ownedByNewerDictation(request))
        co_return;
    AudioCaptureService::AccumulatedTake take = co_await m_parts.microphone.stopAccumulating();
    if (!self)
        co_return;
    if (take.pcm.isEmpty()) {
        take.pcm = co_await m_parts.microphone.takeAccumulatedPCM();
        if (!self)
            co_return;
    }
    // A run that was ended meanwhile has done its last duty, stopping the microphone; nobody wants its text.
    if (!isActive(token))
        co_return;
    const qint64 bytes = take.pcm.size();
    if (!request.mustLoadModel) {
        armTranscriptionWatchdog(bytes, token);
    } else {
        // The load has its own 45-second limit and the watchdog is off while it runs, so a take made during a
        // cold load is not thrown away while the load is still allowed to finish.
        cancelTranscriptionWatchdog();
        bool loaded = true;
        try {
            co_await loadModelWithTimeout();
        } catch (...) {
            loaded = false;
        }
        if (!self)
            co_return;
        if (!loaded) {
            if (isActive(token)) {
                warn(DictationMessages::modelUnavailable);
                endTranscription(token);
            }
            co_return;
        }
        if (isActive(token)) {
            setLoadingModel(false);
            m_parts.panels.showIndicator(DictationIndicatorMode::transcribing);
            armTranscriptionWatchdog(bytes, token);
        }
    }

    if (bytes < DictationLimits::minimumTakeBytes) {
        reportNoSpeech(token, take.timedOutWithoutAudio, take.pcm.isEmpty());
        co_return;
    }
    co_await transcribeWithTimeout(std::move(take.pcm), request, context);
}

QCoro::Task<> DictationService::transcribeWithTimeout(QByteArray pcm, RunRequest request,
                                                      std::optional<DictationHostContext> context)
{
    QPointer<DictationService> self(this);
    const quint64 token = request.token;
    const Clock::Duration timeout = DictationLimits::transcriptionTimeout(pcm.size());
    QString recognised;
    std::exception_ptr failure;
    // The race is made in a statement of its own and then awaited (the await rule, core/Async.h).
    DictationStretchRecognizer& stretches = m_stretches;
    const quint64 take = request.take;
    QCoro::Task<QString> race = withTimeout<QString>(
        [&stretches, take, pcm](CancellationToken) { return stretches.finish(take, pcm); }, timeout,
        DictationMessages::timedOut);
    try {
        QString answer = co_await std::move(race);
        recognised = std::move(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (isActive(token))
            warn(transcriptionErrorMessage(failure));
        endTranscription(token);
        co_return;
    }

    const QString text = correctedText(recognised, request.cleanUp);
    if (isActive(token))
        m_parts.panels.hideIndicator();
    if (text.isEmpty()) {
        if (isActive(token))
            warn(DictationMessages::couldNotMakeOut);
    } else {
        co_await deliverResult(text, token, request.paste, context);
        if (!self)
            co_return;
    }
    endTranscription(token);
}

QCoro::Task<> DictationService::deliverResult(QString text, quint64 token, bool paste,
                                              std::optional<DictationHostContext> context)
{
    if (!isActive(token))
        co_return;
    QPointer<DictationService> self(this);
    if (!context)
        context = m_dictationHostContext;
    const std::shared_ptr<const DictationTarget> target = m_dictationTarget;
    m_parts.panels.hideIndicator();
    if (!paste) {
        m_parts.panels.showResult(text, DictationResultStyle::transcript);
        addToHistory(text, DictationEntry::Delivery::panel);
        co_return;
    }
    const bool trusted = co_await m_parts.desktop.isAccessibilityAllowed();
    if (!self)
        co_return;
    if (!trusted) {
        // One card with the text, why it was not typed and the offer to switch accessibility on: a warning card
        // shown first would be replaced by the text at once, unread.
        m_parts.panels.showResult(text, DictationResultStyle::transcriptAccessibilityOff);
        addToHistory(text, DictationEntry::Delivery::panel);
        co_return;
    }
    const bool delivered = co_await deliverWithTimeout(text, context, target);
    if (!self)
        co_return;
    if (delivered) {
        addToHistory(text, DictationEntry::Delivery::pasted);
    } else {
        m_parts.panels.showResult(text, DictationResultStyle::transcript);
        addToHistory(text, DictationEntry::Delivery::panel);
    }
}

QCoro::Task<bool> DictationService::deliverWithTimeout(QString text, std::optional<DictationHostContext> context,
                                                       std::shared_ptr<const DictationTarget> target)
{
    DictationDesktop& desktop = m_parts.desktop;
    // The time-out cancels the token the delivery holds, and the delivery checks it before every write: a
    // delivery that lost the race never types into whatever is in front later.
    QCoro::Task<bool> race = withTimeout<bool>(
        [&desktop, text, context, target](CancellationToken cancellation) {
            return desktop.deliverText(text, context, target, cancellation);
        },
        DictationLimits::delivery);
    bool delivered = false;
    try {
        delivered = co_await std::move(race);
    } catch (...) {
    }
    co_return delivered;
}

void DictationService::armTranscriptionWatchdog(qint64 bytes, quint64 token)
{
    cancelTranscriptionWatchdog();
    const CancellationToken cancellation;
    m_transcriptionWatchdog = cancellation;
    runWatchdog(DictationLimits::watchdogDelay(bytes), token, cancellation);
}

void DictationService::cancelTranscriptionWatchdog()
{
    if (m_transcriptionWatchdog) {
        m_transcriptionWatchdog->cancel();
        m_transcriptionWatchdog.reset();
    }
}

QCoro::Task<> DictationService::runWatchdog(Clock::Duration delay, quint64 token, CancellationToken cancellation)
{
    QPointer<DictationService> self(this);
    const bool elapsed = co_await Clock::shared().sleepFor(delay, cancellation);
    if (!elapsed || !self || cancellation.isCancelled())
        co_return;
    if (isActive(token) && m_isTranscribing) {
        warn(DictationMessages::timedOut);
        endTranscription(token);
    }
}

void DictationService::reportNoSpeech(quint64 token, bool stopTimedOutWithoutAudio, bool takeEmpty)
{
    if (!isActive(token))
        return;
    warn(stopTimedOutWithoutAudio && takeEmpty ? DictationMessages::microphoneDidNotStop : DictationMessages::noSpeech);
    endTranscription(token);
}

void DictationService::endTranscription(quint64 token)
{
    // A run ends at most once, whichever of its paths comes first.
    if (isActive(token))
        resetDictation();
}

}  // namespace vesk
