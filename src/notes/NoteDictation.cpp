// Dictation into the note: the whole take from the microphone, recognised when it stops, cleaned and appended;
// the watchdog that tells the user when the microphone goes quiet.
#include "notes/NoteCaptureSession.h"

#include "audio/AudioCaptureService.h"
#include "config/AppSettings.h"
#include "core/LinuxWording.h"
#include "notes/NoteTexts.h"
#include "speech/SpeechEngines.h"
#include "speech/text/DictationTextCleanup.h"

#include <QCoroSignal>
#include <algorithm>

namespace vesk {

namespace {

QString describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return {};
}

QString prefixed(const char* prefix, const std::exception_ptr& failure)
{
    return QString::fromUtf8(prefix) + describe(failure);
}

}  // namespace

QCoro::Task<> NoteCaptureSession::startDictation()
{
    QPointer<NoteCaptureSession> self(this);
    QPointer<NoteMeetingSession> meeting = m_meeting;
    // A second start while a take records would restart the microphone under it and lose the take.
    if (!meeting || meeting->isDictationBusy() || m_isDictating)
        co_return;
    const bool ready = co_await meeting->ensureSpeechModelReady();
    if (!self || !meeting || !ready)
        co_return;
    const bool granted = co_await meeting->requestMicrophoneAccess();
    if (!self)
        co_return;
    if (!granted) {
        setSaveError(QString::fromUtf8(NoteTexts::microphoneDenied));
        co_return;
    }
    if (m_isDictating)
        co_return;
    const quint64 take = ++m_take;
    setSaveError(std::nullopt);
    setIsLoadingModel(!SpeechEngines::flags().dictationModelLoaded);
    setIsDictating(true);
    setIsReceivingAudio(false);
    m_lastPCMReceivedAt.reset();
    m_micCapture->setOnAudioLevel([self](float level) {
        if (self)
            self->handleAudioLevel(level);
    });

    std::exception_ptr failure;
    try {
        co_await m_micCapture->startAccumulating();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || take != m_take)
        co_return;
    if (failure) {
        setIsDictating(false);
        setIsLoadingModel(false);
        m_micCapture->setOnAudioLevel({});
        co_await m_micCapture->stop();
        if (self)
            setSaveError(prefixed(NoteTexts::couldNotStartMicrophonePrefix, failure));
        co_return;
    }
    startMicWatchdog();

    // The model loads while the microphone already records.
    try {
        SpeechEngines::clearCoreMLCacheIfLowDisk();
        co_await SpeechEngines::ensureDictationModelLoaded();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || take != m_take)
        co_return;
    if (!failure) {
        SpeechEngines::flags().dictationModelLoaded = true;
        const bool running = co_await m_micCapture->isRunning();
        if (!self || take != m_take)
            co_return;
        setIsReceivingAudio(running);
        m_lastPCMReceivedAt = Clock::shared().now();
        m_lastBufferAt = m_lastPCMReceivedAt;
        // Said last: whoever sees the load end sees the take listening, its silence counted from here.
        setIsLoadingModel(false);
        co_return;
    }
    ++m_take;
    setIsLoadingModel(false);
    setIsDictating(false);
    setIsReceivingAudio(false);
    m_micCapture->setOnAudioLevel({});
    if (m_micWatchdogTask) {
        m_micWatchdogTask->cancel();
        m_micWatchdogTask.reset();
    }
    co_await m_micCapture->stopAccumulating();
    if (self)
        setSaveError(QString::fromUtf8(NoteTexts::modelUnavailable));
}

void NoteCaptureSession::handleAudioLevel(float level)
{
    noteBufferArrived();
    // Silence hops to the GUI thread only as the buffer notice above, at most one at a time.
    if (level <= soundLevelThreshold)
        return;
    QPointer<NoteCaptureSession> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_isDictating)
                return;
            self->m_lastPCMReceivedAt = Clock::shared().now();
            self->setIsReceivingAudio(true);
        },
        Qt::QueuedConnection);
}

void NoteCaptureSession::noteBufferArrived()
{
    // Stamped here on the capture thread: on a busy machine the hop below lands late, and a buffer stamped on
    // landing would put off the stall it should have shown.
    m_lastBufferCapturedAt = Clock::shared().now();
    if (m_bufferHopPending.exchange(true))
        return;
    QPointer<NoteCaptureSession> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->m_bufferHopPending = false;
            if (!self->m_isDictating)
                return;
            // Never before the take's own start, which counts as its first buffer.
            self->m_lastBufferAt = std::max(self->m_lastBufferAt.value_or(Clock::Duration(0)),
                                            self->m_lastBufferCapturedAt.load());
            self->setIsMicStalled(false);
        },
        Qt::QueuedConnection);
}

void NoteCaptureSession::startMicWatchdog()
{
    if (m_micWatchdogTask)
        m_micWatchdogTask->cancel();
    m_lastPCMReceivedAt = Clock::shared().now();
    // A quiet room is not a stalled microphone: the watchdog measures buffers of any level, from the start.
    m_lastBufferAt = m_lastPCMReceivedAt;
    setIsMicStalled(false);
    m_micWatchdogTask = CancellationToken();
    runMicWatchdog(*m_micWatchdogTask);
}

QCoro::Task<> NoteCaptureSession::runMicWatchdog(CancellationToken token)
{
    QPointer<NoteCaptureSession> self(this);
    while (!token.isCancelled()) {
        const bool slept = co_await Clock::shared().sleepFor(watchdogInterval, token);
        if (!slept || !self || token.isCancelled() || !m_isDictating)
            co_return;
        const Clock::Duration now = Clock::shared().now();
        if (!m_lastPCMReceivedAt || now - *m_lastPCMReceivedAt > silenceLimit)
            setIsReceivingAudio(false);
        // The microphone stalls when it delivers nothing at all; one that delivers quiet buffers waits for a voice.
        const bool stalled = !m_lastBufferAt || now - *m_lastBufferAt > silenceLimit;
        if (!stalled)
            continue;
        setIsMicStalled(true);
        const bool running = co_await m_micCapture->isRunning();
        if (!self || token.isCancelled() || !m_isDictating)
            co_return;
        setSaveError(LinuxWording::apply(QString::fromUtf8(running ? NoteTexts::micStalled : NoteTexts::micStopped)));
    }
}

QCoro::Task<> NoteCaptureSession::stopDictation()
{
    QPointer<NoteCaptureSession> self(this);
    if (m_micWatchdogTask) {
        m_micWatchdogTask->cancel();
        m_micWatchdogTask.reset();
    }
    m_micCapture->setOnAudioLevel({});
    if (!m_isDictating) {
        const bool running = co_await m_micCapture->isRunning();
        if (!self)
            co_return;
        if (!running && !m_isDictating) {
            // A take stopped earlier may still be transcribing: its flag is its own.
            setIsLoadingModel(false);
            setIsReceivingAudio(false);
            setIsMicStalled(false);
            m_lastPCMReceivedAt.reset();
            co_return;
        }
        if (m_isDictating)
            co_return;
    }
    ++m_take;
    setIsDictating(false);
    setIsReceivingAudio(false);
    setIsMicStalled(false);
    setIsLoadingModel(false);
    // Counted before the stop is awaited, so a save that comes in meanwhile waits for this take's text.
    ++m_takesTranscribing;
    setIsTranscribingChunk(true);
    AudioCaptureService::AccumulatedTake take = co_await m_micCapture->stopAccumulating();
    if (!self)
        co_return;
    if (take.timedOutWithoutAudio) {
        setSaveError(QString::fromUtf8(NoteTexts::didNotStopCleanly));
    } else if (take.pcm.size() >= shortestTakeBytes) {
        const std::optional<QString> text = co_await transcribeRecordedPCM(std::move(take.pcm));
        if (!self)
            co_return;
        if (text)
            appendTranscribedText(*text);
        else
            scheduleAutosave();
    }
    finishTake();
    m_lastPCMReceivedAt.reset();
}

void NoteCaptureSession::finishTake()
{
    --m_takesTranscribing;
    setIsTranscribingChunk(m_takesTranscribing > 0);
}

QCoro::Task<> NoteCaptureSession::takesLanded()
{
    QPointer<NoteCaptureSession> self(this);
    while (self && m_takesTranscribing > 0)
        co_await qCoro(this, &NoteCaptureSession::isTranscribingChunkChanged);
}

QCoro::Task<> NoteCaptureSession::stopAndLandTakes()
{
    QPointer<NoteCaptureSession> self(this);
    co_await stopDictation();
    if (self)
        co_await takesLanded();
}

QCoro::Task<std::optional<QString>> NoteCaptureSession::transcribeRecordedPCM(QByteArray pcm)
{
    QPointer<NoteCaptureSession> self(this);
    SpeechEngines::clearCoreMLCacheIfLowDisk();
    std::exception_ptr failure;
    QString recognised;
    try {
        co_await SpeechEngines::ensureDictationModelLoaded();
        SpeechEngines::flags().dictationModelLoaded = true;
        recognised = co_await SpeechEngines::transcribeDictationPCM(std::move(pcm));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        setSaveError(prefixed(NoteTexts::transcriptionFailedPrefix, failure));
        co_return std::nullopt;
    }
    co_return handleTranscript(recognised);
}

std::optional<QString> NoteCaptureSession::handleTranscript(const QString& text)
{
    const QString stripped =
        DictationTextCleanup::stripNonSpeechAnnotations(DictationTextCleanup::withoutControlCharacters(text).trimmed());
    const QString cleaned = DictationTextCleanup::cleanUpDictatedText(stripped, AppSettings::dictationCleanUpSpeech());
    if (cleaned.trimmed().isEmpty()) {
        setSaveError(QString::fromUtf8(NoteTexts::noSpeech));
        return std::nullopt;
    }
    return cleaned;
}

void NoteCaptureSession::appendTranscribedText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_usedSpokenInput = true;
    // setContent restarts the debounce.
    if (m_content.trimmed().isEmpty())
        setContent(trimmed);
    else
        setContent(m_content + QStringLiteral("\n\n") + trimmed);
}

}  // namespace vesk
