// Starting and stopping a dictation, and falling back to idle when a start fails.
#include "dictation/DictationService.h"

#include "audio/AudioCaptureService.h"
#include "config/AppSettings.h"
#include "core/Async.h"
#include "dictation/DictationLimits.h"
#include "dictation/DictationMessages.h"
#include "dictation/DictationPanels.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperTranscriptionError.h"

#include <QPointer>

namespace vesk {

void DictationService::startDictation()
{
    // The focused application arrives with the focus query; until then the context is empty.
    m_dictationHostContext = DictationHostContext{};
    m_dictationTarget.reset();
    if (m_parts.typingNudge)
        m_parts.typingNudge->suppressForSession();
    const quint64 generation = ++m_captureGeneration;
    m_lastStartGeneration = generation;
    m_stretches.beginTake();
    setListening(true);
    setTranscribing(false);
    setLoadingModel(!SpeechEngines::flags().dictationModelLoaded);
    setMaxDurationHint(std::nullopt);
    m_parts.panels.showIndicator(DictationIndicatorMode::preparingMic);
    if (m_maxDurationTask)
        m_maxDurationTask->cancel();
    m_maxDurationTask = CancellationToken();
    runMaxDurationLimit(*m_maxDurationTask);
    captureFocus(generation);
    startMicrophone(generation);
}

QCoro::Task<> DictationService::runMaxDurationLimit(CancellationToken cancellation)
{
    QPointer<DictationService> self(this);
    const bool elapsed = co_await Clock::shared().sleepFor(DictationLimits::maxListening, cancellation);
    if (!elapsed || !self || cancellation.isCancelled() || !m_isListening)
        co_return;
    if (!m_didShowMaxDurationHint) {
        m_didShowMaxDurationHint = true;
        setMaxDurationHint(DictationMessages::maxDurationHint);
    }
    stopDictation();
}

QCoro::Task<> DictationService::captureFocus(quint64 generation)
{
    QPointer<DictationService> self(this);
    DictationDesktop& desktop = m_parts.desktop;
    const std::optional<qint64> pid = co_await desktop.focusedApplicationPID();
    if (!self || generation != m_captureGeneration)
        co_return;
    m_dictationHostContext = DictationHostContext{pid, pid};

    QCoro::Task<std::shared_ptr<const DictationTarget>> race = withTimeout<std::shared_ptr<const DictationTarget>>(
        [&desktop, pid](CancellationToken) { return desktop.captureFocusedTarget(pid); }, DictationLimits::targetCapture);
    std::shared_ptr<const DictationTarget> target;
    try {
        target = co_await std::move(race);
    } catch (...) {
        // Not captured in time, or not at all: the text is delivered by other means.
    }
    if (self && target && generation == m_captureGeneration && m_isListening && !m_dictationTarget)
        m_dictationTarget = std::move(target);
}

QCoro::Task<> DictationService::startMicrophone(quint64 generation)
{
    QPointer<DictationService> self(this);
    const bool granted = co_await m_parts.requestMicrophoneAccess();
    if (!self)
        co_return;
    if (!granted) {
        warn(DictationMessages::microphoneRequired);
        resetDictation();
        co_return;
    }
    if (!m_isListening || generation != m_captureGeneration)
        co_return;
    if (!SpeechEngines::isDictationModelInstalled()) {
        warn(DictationMessages::modelUnavailable);
        resetDictation();
        co_return;
    }

    std::exception_ptr failure;
    try {
        co_await m_parts.microphone.startAccumulating(takeWatcher());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (generation == m_captureGeneration) {
            warn(DictationMessages::couldNotPreparePrefix + describeError(failure));
            resetDictation();
        }
        co_return;
    }
    // A start that returns after its dictation was stopped needs nothing more: the stop's run collects the take
    // through the same serial engine queue, behind this start, and that stops the microphone.
    if (generation != m_captureGeneration || !m_isListening)
        co_return;

    installCaptureCallbacks();
    m_parts.panels.showIndicator(DictationIndicatorMode::listening);
    m_parts.desktop.playStartCue();
    if (SpeechEngines::flags().dictationModelLoaded) {
        setLoadingModel(false);
        co_return;
    }
    setLoadingModel(true);
    try {
        co_await loadModelWithTimeout();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        if (generation == m_captureGeneration && m_isListening)
            setLoadingModel(false);
        co_return;
    }
    if (generation != m_captureGeneration)
        co_return;
    co_await m_parts.microphone.stop();
    if (!self)
        co_return;
    warn(DictationMessages::modelUnavailable);
    resetDictation();
}

AudioCaptureService::ChunkCallback DictationService::takeWatcher()
{
    QPointer<DictationService> self(this);
    const quint64 take = m_stretches.currentTake();
    return [self, take](QByteArray pcm) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, take, pcm] {
                if (self)
                    self->m_stretches.append(take, pcm);
            },
            Qt::QueuedConnection);
    };
}

void DictationService::installCaptureCallbacks()
{
    QPointer<DictationService> self(this);
    m_parts.microphone.setOnAudioLevel([self](float level) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, level] {
                if (self && self->isListening())
                    self->m_parts.panels.updateIndicatorLevel(level);
            },
            Qt::QueuedConnection);
    });
    m_parts.microphone.setOnCaptureLost([self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self && self->isListening())
                    self->stopDictation();
            },
            Qt::QueuedConnection);
    });
}

void DictationService::removeCaptureCallbacks()
{
    m_parts.microphone.setOnPCMChunk({});
    m_parts.microphone.setOnAudioLevel({});
    m_parts.microphone.setOnCaptureLost({});
}

QCoro::Task<> DictationService::loadModelWithTimeout()
{
    QCoro::Task<> race = withTimeout<void>(
        [](CancellationToken) { return SpeechEngines::ensureDictationModelLoaded(); }, DictationLimits::modelLoad);
    co_await std::move(race);
}

void DictationService::stopDictation()
{
    ++m_captureGeneration;
    if (m_maxDurationTask) {
        m_maxDurationTask->cancel();
        m_maxDurationTask.reset();
    }
    setListening(false);
    setTranscribing(true);
    removeCaptureCallbacks();
    m_stretches.closeTake();
    m_parts.desktop.playStopCue();
    const bool modelLoaded = SpeechEngines::flags().dictationModelLoaded;
    setLoadingModel(!modelLoaded);
    m_parts.panels.showIndicator(modelLoaded ? DictationIndicatorMode::transcribing : DictationIndicatorMode::loadingModel);
    // A token is never handed out twice, so a run that was ended early can never pass for a newer one.
    const quint64 token = ++m_lastTranscriptionToken;
    m_activeTranscriptionToken = token;
    armTranscriptionWatchdog(0, token);
    RunRequest request;
    request.token = token;
    request.startGeneration = m_lastStartGeneration;
    request.take = m_stretches.currentTake();
    request.mustLoadModel = !modelLoaded;
    request.paste = m_pasteDirectlyEnabled;
    request.cleanUp = AppSettings::dictationCleanUpSpeech();
    runTranscription(request);
}

void DictationService::resetDictation()
{
    m_activeTranscriptionToken.reset();
    cancelTranscriptionWatchdog();
    setListening(false);
    setTranscribing(false);
    setLoadingModel(false);
    m_dictationTarget.reset();
    m_dictationHostContext.reset();
    m_parts.microphone.setOnAudioLevel({});
    m_parts.panels.hideIndicator();
    // A take dropped mid-way: its stretches still being recognised write nothing.
    m_stretches.discard();
}

}  // namespace vesk
