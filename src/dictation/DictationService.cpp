#include "dictation/DictationService.h"

#include "config/AppSettings.h"
#include "dictation/DictationHistoryStore.h"
#include "dictation/DictationMeetingSession.h"
#include "dictation/DictationMessages.h"
#include "dictation/DictationPanels.h"
#include "speech/SpeechEngines.h"

#include <QPointer>

namespace vesk {

namespace {

QCoro::Task<bool> microphoneAlwaysAllowed()
{
    co_return true;
}

// Sets a published member and announces it, only when the value changes.
template <typename T, typename Signal>
void publish(DictationService* service, T& member, T value, Signal changed)
{
    if (member == value)
        return;
    member = std::move(value);
    emit(service->*changed)();
}

}  // namespace

DictationService::DictationService(Parts parts, QObject* parent)
    : QObject(parent),
      m_parts(std::move(parts)),
      m_dictationHotkey(AppSettings::dictationHotkey()),
      m_pasteDirectlyEnabled(AppSettings::dictationPasteDirectly()),
      m_saveHistoryToVeskEnabled(AppSettings::dictationSaveHistoryToVesk()),
      m_cleanUpSpeechEnabled(AppSettings::dictationCleanUpSpeech())
{
    if (!m_parts.requestMicrophoneAccess)
        m_parts.requestMicrophoneAccess = microphoneAlwaysAllowed;
}

DictationService::~DictationService()
{
    if (m_maxDurationTask)
        m_maxDurationTask->cancel();
    cancelTranscriptionWatchdog();
}

void DictationService::setPasteDirectlyEnabled(bool enabled)
{
    publish(this, m_pasteDirectlyEnabled, enabled, &DictationService::pasteDirectlyEnabledChanged);
}

void DictationService::setSaveHistoryToVeskEnabled(bool enabled)
{
    publish(this, m_saveHistoryToVeskEnabled, enabled, &DictationService::saveHistoryToVeskEnabledChanged);
}

void DictationService::setCleanUpSpeechEnabled(bool enabled)
{
    publish(this, m_cleanUpSpeechEnabled, enabled, &DictationService::cleanUpSpeechEnabledChanged);
}

void DictationService::setAccessibilityGranted(bool granted)
{
    publish(this, m_accessibilityGranted, granted, &DictationService::accessibilityGrantedChanged);
}

void DictationService::setInputMonitoringGranted(bool granted)
{
    publish(this, m_inputMonitoringGranted, granted, &DictationService::inputMonitoringGrantedChanged);
}

void DictationService::setListening(bool listening)
{
    publish(this, m_isListening, listening, &DictationService::isListeningChanged);
}

void DictationService::setTranscribing(bool transcribing)
{
    publish(this, m_isTranscribing, transcribing, &DictationService::isTranscribingChanged);
}

void DictationService::setLoadingModel(bool loading)
{
    publish(this, m_isLoadingModel, loading, &DictationService::isLoadingModelChanged);
}

void DictationService::setMaxDurationHint(std::optional<QString> hint)
{
    publish(this, m_maxDurationHint, std::move(hint), &DictationService::maxDurationHintChanged);
}

void DictationService::warn(const QString& message)
{
    m_parts.panels.showResult(message, DictationResultStyle::warning);
}

void DictationService::attachMeetingSession(const std::shared_ptr<DictationMeetingSession>& session)
{
    m_meetingSession = session;
    m_parts.hotkeyMonitor.setDelegate(this);
    // The fn-key preference belongs to the desktop side: the assembly applies it and the hotkey monitor's health
    // check re-applies it (Linux desktops have no such preference, so it writes nothing there).
    QPointer<DictationService> self(this);
    m_parts.panels.setOnFinishListening([self] {
        if (self && self->isListening())
            self->stopDictation();
    });
    // The permission answers arrive later; the monitor starts on what is known now and is health-checked once
    // they are in.
    applyTypingNudgePermission();
    startHotkeyMonitor();
    refreshPermissions();
}

QCoro::Task<> DictationService::refreshPermissions()
{
    QPointer<DictationService> self(this);
    const bool accessibility = co_await m_parts.desktop.isAccessibilityAllowed();
    if (!self)
        co_return;
    const bool inputMonitoring = co_await m_parts.desktop.isInputMonitoringAllowed();
    if (!self)
        co_return;
    setAccessibilityGranted(accessibility);
    setInputMonitoringGranted(inputMonitoring);
    applyTypingNudgePermission();
    if (m_hotkeyMonitorStarted)
        m_parts.hotkeyMonitor.performHealthCheck();
    else
        startHotkeyMonitor();
}

void DictationService::applyTypingNudgePermission()
{
    if (!m_parts.typingNudge)
        return;
    if (m_accessibilityGranted)
        m_parts.typingNudge->start();
    else
        m_parts.typingNudge->stop();
}

void DictationService::startHotkeyMonitor()
{
    m_hotkeyMonitorStarted = true;
    m_parts.hotkeyMonitor.start(m_dictationHotkey);
}

void DictationService::setHotkey(DictationHotkey hotkey)
{
    AppSettings::setDictationHotkey(hotkey);
    if (m_dictationHotkey != hotkey) {
        m_dictationHotkey = hotkey;
        emit dictationHotkeyChanged();
    }
    // Without a running monitor the new key only waits in `m_dictationHotkey` for the next start.
    if (m_hotkeyMonitorStarted)
        m_parts.hotkeyMonitor.start(hotkey);
    QPointer<DictationService> self(this);
    [](QPointer<DictationService> service) -> QCoro::Task<> {
        const bool granted = co_await service->m_parts.desktop.isInputMonitoringAllowed();
        if (service)
            service->setInputMonitoringGranted(granted);
    }(self);
}

void DictationService::toggleDictation()
{
    if (m_isListening) {
        stopDictation();
        return;
    }
    if (m_isTranscribing) {
        warn(DictationMessages::stillFinishing);
        return;
    }
    if (m_isLoadingModel) {
        warn(DictationMessages::stillLoading);
        return;
    }
    if (!m_accessibilityGranted && !m_hasRequestedAccessibility) {
        // The desktop has no prompt of its own: asking again is all there is. Without the permission the text
        // goes to the result panel.
        m_hasRequestedAccessibility = true;
        refreshPermissions();
    }
    if (const std::optional<QString> reason = dictationBlockingReason()) {
        warn(*reason);
        return;
    }
    startDictation();
}

std::optional<QString> DictationService::dictationBlockingReason()
{
    const std::shared_ptr<DictationMeetingSession> session = m_meetingSession.lock();
    if (!session)
        return DictationMessages::notReady;
    if (!SpeechEngines::isDictationModelInstalled()) {
        session->requestWhisperModelSetup();
        return DictationMessages::downloadModel;
    }
    if (session->isRecording())
        return DictationMessages::meetingRecording;
    if (session->isProcessing())
        return DictationMessages::meetingProcessing;
    if (session->isNoteDictating())
        return DictationMessages::noteDictating;
    return std::nullopt;
}

void DictationService::addToHistory(const QString& text, DictationEntry::Delivery delivery)
{
    m_parts.history.add(text, delivery, m_meetingSession.lock());
}

}  // namespace vesk
