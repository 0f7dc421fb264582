#pragma once

#include "config/DictationHotkey.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "dictation/DictationDesktop.h"
#include "dictation/DictationEntry.h"
#include "dictation/DictationStretchRecognizer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AudioCaptureService;
class DictationHistoryStore;
class DictationMeetingSession;
class DictationPanels;
class DictationTypingNudgeControl;

// The one controller of dictation: the user's dictation settings, the two permission flags, the three state
// flags every view shows, and the decision at each press of the hotkey to stop, start or refuse. A take is
// recorded whole into memory; one longer than a recognition window is recognised in stretches between pauses while
// the user still speaks (DictationStretchRecognizer), so that the release waits only for the last stretch.
// Recognition runs under a time-out and a watchdog; the text is then cleaned up, corrected with the vocabulary,
// typed into the application that was in front or shown in the result panel, and added to the history. One
// instance lives for the process, on the GUI thread.
//
// Late results are kept from a newer dictation by two counters that only ever grow: the capture generation,
// raised at every start and stop, for the tasks of a start; and the transcription token, a new value for every
// run, for the outcomes of a run.
//
// The work is split by concern: DictationService.cpp (settings, permissions, the toggle), DictationCapture.cpp
// (start, stop, reset) and DictationTranscription.cpp (the run, the watchdog, the delivery).
class DictationService : public QObject, public DictationHotkeyMonitorDelegate {
    Q_OBJECT
    Q_PROPERTY(bool pasteDirectlyEnabled READ pasteDirectlyEnabled WRITE setPasteDirectlyEnabled NOTIFY pasteDirectlyEnabledChanged)
    Q_PROPERTY(bool saveHistoryToVeskEnabled READ saveHistoryToVeskEnabled WRITE setSaveHistoryToVeskEnabled NOTIFY saveHistoryToVeskEnabledChanged)
    Q_PROPERTY(bool cleanUpSpeechEnabled READ cleanUpSpeechEnabled WRITE setCleanUpSpeechEnabled NOTIFY cleanUpSpeechEnabledChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool inputMonitoringGranted READ inputMonitoringGranted NOTIFY inputMonitoringGrantedChanged)
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(bool isLoadingModel READ isLoadingModel NOTIFY isLoadingModelChanged)
    Q_PROPERTY(QString maxDurationHint READ maxDurationHintText NOTIFY maxDurationHintChanged)

public:
    // Whether this program may record the microphone; asks the user when the desktop has such a question.
    using MicrophoneAccess = std::function<QCoro::Task<bool>()>;

    // What the service works with; every part outlives the service.
    struct Parts {
        DictationDesktop& desktop;
        DictationHotkeySource& hotkeyMonitor;
        DictationPanels& panels;
        AudioCaptureService& microphone;  // the service's own capture, used for nothing else
        DictationHistoryStore& history;
        DictationTypingNudgeControl* typingNudge = nullptr;  // none: no nudge on this desktop
        MicrophoneAccess requestMicrophoneAccess = {};       // none: PulseAudio lets every program record
    };

    explicit DictationService(Parts parts, QObject* parent = nullptr);
    ~DictationService() override;

    // ---- published state ----
    DictationHotkey dictationHotkey() const { return m_dictationHotkey; }
    bool pasteDirectlyEnabled() const { return m_pasteDirectlyEnabled; }
    bool saveHistoryToVeskEnabled() const { return m_saveHistoryToVeskEnabled; }
    bool cleanUpSpeechEnabled() const { return m_cleanUpSpeechEnabled; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool inputMonitoringGranted() const { return m_inputMonitoringGranted; }
    bool isListening() const { return m_isListening; }
    bool isTranscribing() const { return m_isTranscribing; }
    bool isLoadingModel() const { return m_isLoadingModel; }
    std::optional<QString> maxDurationHint() const { return m_maxDurationHint; }
    QString maxDurationHintText() const { return m_maxDurationHint.value_or(QString()); }
    // Listening, transcribing or loading the model.
    bool isBusy() const { return m_isListening || m_isTranscribing || m_isLoadingModel; }

    // The settings window assigns these and stores the same value under its key itself.
    void setPasteDirectlyEnabled(bool enabled);
    void setSaveHistoryToVeskEnabled(bool enabled);
    void setCleanUpSpeechEnabled(bool enabled);

    // ---- operations ----
    // Hands the meeting session to the service once at start-up; until then every press is refused.
    void attachMeetingSession(const std::shared_ptr<DictationMeetingSession>& session);
    QCoro::Task<> refreshPermissions();
    void startHotkeyMonitor();
    void setHotkey(DictationHotkey hotkey);
    void toggleDictation();
    void hotkeyMonitorDidToggle() override { toggleDictation(); }
    std::optional<QString> dictationBlockingReason();

    void startDictation();
    void stopDictation();
    void resetDictation();

signals:
    void dictationHotkeyChanged();
    void pasteDirectlyEnabledChanged();
    void saveHistoryToVeskEnabledChanged();
    void cleanUpSpeechEnabledChanged();
    void accessibilityGrantedChanged();
    void inputMonitoringGrantedChanged();
    void isListeningChanged();
    void isTranscribingChanged();
    void isLoadingModelChanged();
    void maxDurationHintChanged();

private:
    // What one stop hands to its transcription run.
    struct RunRequest {
        quint64 token = 0;
        quint64 startGeneration = 0;
        quint64 take = 0;  // the stretch recogniser's take
        bool mustLoadModel = false;
        bool paste = false;
        bool cleanUp = false;
    };

    // Capture (DictationCapture.cpp).
    QCoro::Task<> captureFocus(quint64 generation);
    QCoro::Task<> startMicrophone(quint64 generation);
    QCoro::Task<> runMaxDurationLimit(CancellationToken cancellation);
    // Hands what the microphone records to the stretch recogniser, for the take begun last.
    std::function<void(QByteArray)> takeWatcher();
    void installCaptureCallbacks();
    void removeCaptureCallbacks();
    static QCoro::Task<> loadModelWithTimeout();

    // Transcription (DictationTranscription.cpp).
    QCoro::Task<> runTranscription(RunRequest request);
    QCoro::Task<> transcribeWithTimeout(QByteArray pcm, RunRequest request, std::optional<DictationHostContext> context);
    QCoro::Task<> deliverResult(QString text, quint64 token, bool paste, std::optional<DictationHostContext> context);
    QCoro::Task<bool> deliverWithTimeout(QString text, std::optional<DictationHostContext> context,
                                         std::shared_ptr<const DictationTarget> target);
    void armTranscriptionWatchdog(qint64 bytes, quint64 token);
    void cancelTranscriptionWatchdog();
    QCoro::Task<> runWatchdog(Clock::Duration delay, quint64 token, CancellationToken cancellation);
    void reportNoSpeech(quint64 token, bool stopTimedOutWithoutAudio, bool takeEmpty);
    void endTranscription(quint64 token);
    bool isActive(quint64 token) const { return m_activeTranscriptionToken == token; }
    // A run that was ended early and has since been overtaken by a newer start leaves the microphone, which
    // now records the newer take, alone.
    bool ownedByNewerDictation(const RunRequest& request) const
    {
        return !isActive(request.token) && m_lastStartGeneration != request.startGeneration;
    }
    void warn(const QString& message);
    void addToHistory(const QString& text, DictationEntry::Delivery delivery);

    void setAccessibilityGranted(bool granted);
    void setInputMonitoringGranted(bool granted);
    void setListening(bool listening);
    void setTranscribing(bool transcribing);
    void setLoadingModel(bool loading);
    void setMaxDurationHint(std::optional<QString> hint);
    void applyTypingNudgePermission();

    Parts m_parts;

    DictationHotkey m_dictationHotkey;
    bool m_pasteDirectlyEnabled;
    bool m_saveHistoryToVeskEnabled;
    bool m_cleanUpSpeechEnabled;
    bool m_accessibilityGranted = false;
    bool m_inputMonitoringGranted = false;
    bool m_isListening = false;
    bool m_isTranscribing = false;
    bool m_isLoadingModel = false;
    std::optional<QString> m_maxDurationHint;

    std::weak_ptr<DictationMeetingSession> m_meetingSession;
    bool m_hotkeyMonitorStarted = false;
    std::optional<CancellationToken> m_maxDurationTask;
    quint64 m_captureGeneration = 0;
    quint64 m_lastStartGeneration = 0;  // the generation of the newest start
    std::optional<CancellationToken> m_transcriptionWatchdog;
    std::optional<quint64> m_activeTranscriptionToken;
    quint64 m_lastTranscriptionToken = 0;
    bool m_hasRequestedAccessibility = false;
    bool m_didShowMaxDurationHint = false;
    std::shared_ptr<const DictationTarget> m_dictationTarget;
    std::optional<DictationHostContext> m_dictationHostContext;
    DictationStretchRecognizer m_stretches;
};

}  // namespace vesk
