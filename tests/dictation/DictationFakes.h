#pragma once

#include "core/Cancellation.h"
#include "dictation/DictationDesktop.h"
#include "dictation/DictationMeetingSession.h"
#include "dictation/DictationPanels.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk::test {

// A desktop whose focus, field capture and delivery the test scripts. Delays are spent on the shared clock. Like
// a real delivery, it checks the cancellation right before it writes.
class FakeDictationDesktop final : public DictationDesktop {
public:
    struct Target final : DictationTarget {
        explicit Target(QString n) : name(std::move(n)) {}
        QString name;
    };
    struct DeliveryCall {
        QString text;
        std::optional<DictationHostContext> context;
        std::shared_ptr<const DictationTarget> target;
        CancellationToken cancellation;
    };

    std::optional<qint64> frontPID = 100;
    QList<std::chrono::milliseconds> focusDelays;  // one per focus query, in order; then none
    bool accessibilityAllowed = true;
    bool inputMonitoringAllowed = true;
    std::shared_ptr<const DictationTarget> focusedTarget = std::make_shared<Target>(QStringLiteral("editor"));
    std::chrono::milliseconds targetDelay{0};
    bool deliverySucceeds = true;
    std::chrono::milliseconds deliveryDelay{0};

    QList<std::optional<qint64>> pidHints;
    QList<DeliveryCall> deliveries;
    QStringList written;  // texts the delivery actually wrote
    int startCues = 0;
    int stopCues = 0;

    QCoro::Task<std::optional<qint64>> focusedApplicationPID() override;
    QCoro::Task<std::shared_ptr<const DictationTarget>> captureFocusedTarget(std::optional<qint64> pidHint) override;
    QCoro::Task<bool> deliverText(QString text, std::optional<DictationHostContext> context,
                                  std::shared_ptr<const DictationTarget> target, CancellationToken cancellation) override;
    QCoro::Task<bool> isAccessibilityAllowed() override;
    QCoro::Task<bool> isInputMonitoringAllowed() override;
    void playStartCue() override { ++startCues; }
    void playStopCue() override { ++stopCues; }
};

class FakeHotkeySource final : public DictationHotkeySource {
public:
    DictationHotkeyMonitorDelegate* delegate = nullptr;
    QList<DictationHotkey> starts;
    int stops = 0;
    int healthChecks = 0;

    void setDelegate(DictationHotkeyMonitorDelegate* d) override { delegate = d; }
    void start(DictationHotkey hotkey) override { starts.append(hotkey); }
    void stop() override { ++stops; }
    void performHealthCheck() override { ++healthChecks; }
};

// Records what the panels were asked to show, as "indicator:<mode>", "hide", "warning:<text>",
// "transcript:<text>" and "accessibilityOff:<text>".
class FakeDictationPanels final : public DictationPanels {
public:
    QStringList events;
    int levels = 0;
    QElapsedTimer sinceListening;  // restarted whenever the indicator shows `listening`
    std::function<void()> onFinishListening;

    void showIndicator(DictationIndicatorMode mode) override;
    void hideIndicator() override { events.append(QStringLiteral("hide")); }
    void updateIndicatorLevel(float) override { ++levels; }
    void setOnFinishListening(std::function<void()> callback) override { onFinishListening = std::move(callback); }
    void showResult(const QString& text, DictationResultStyle style) override;

    QStringList warnings() const;
    QStringList transcripts() const;
    bool has(const QString& event) const { return events.contains(event); }
};

class FakeTypingNudge final : public DictationTypingNudgeControl {
public:
    bool running = false;
    int suppressions = 0;
    void start() override { running = true; }
    void stop() override { running = false; }
    void suppressForSession() override { ++suppressions; }
};

class FakeMeetingSession final : public DictationMeetingSession {
public:
    bool recording = false;
    bool processing = false;
    bool noteDictating = false;
    std::optional<QString> workspace;
    int modelSetupRequests = 0;

    bool isRecording() const override { return recording; }
    bool isProcessing() const override { return processing; }
    bool isNoteDictating() const override { return noteDictating; }
    std::optional<QString> selectedWorkspaceID() const override { return workspace; }
    void requestWhisperModelSetup() override { ++modelSetupRequests; }
};

}  // namespace vesk::test
