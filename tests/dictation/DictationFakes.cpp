#include "DictationFakes.h"

#include "core/Clock.h"

namespace vesk::test {

QCoro::Task<std::optional<qint64>> FakeDictationDesktop::focusedApplicationPID()
{
    const std::optional<qint64> pid = frontPID;
    if (!focusDelays.isEmpty())
        co_await Clock::shared().sleepFor(focusDelays.takeFirst());
    co_return pid;
}

QCoro::Task<std::shared_ptr<const DictationTarget>> FakeDictationDesktop::captureFocusedTarget(std::optional<qint64> pidHint)
{
    pidHints.append(pidHint);
    const std::shared_ptr<const DictationTarget> target = focusedTarget;
    if (targetDelay.count() > 0)
        co_await Clock::shared().sleepFor(targetDelay);
    co_return target;
}

QCoro::Task<bool> FakeDictationDesktop::deliverText(QString text, std::optional<DictationHostContext> context,
                                                    std::shared_ptr<const DictationTarget> target,
                                                    CancellationToken cancellation)
{
    deliveries.append({text, context, target, cancellation});
    const bool succeeds = deliverySucceeds;
    if (deliveryDelay.count() > 0)
        co_await Clock::shared().sleepFor(deliveryDelay);
    if (cancellation.isCancelled())
        co_return false;
    written.append(text);
    co_return succeeds;
}

QCoro::Task<bool> FakeDictationDesktop::isAccessibilityAllowed()
{
    co_return accessibilityAllowed;
}

QCoro::Task<bool> FakeDictationDesktop::isInputMonitoringAllowed()
{
    co_return inputMonitoringAllowed;
}

void FakeDictationPanels::showIndicator(DictationIndicatorMode mode)
{
    static const char* const names[] = {"preparingMic", "listening", "transcribing", "loadingModel"};
    if (mode == DictationIndicatorMode::listening)
        sinceListening.start();
    events.append(QStringLiteral("indicator:") + QLatin1String(names[static_cast<int>(mode)]));
}

void FakeDictationPanels::showResult(const QString& text, DictationResultStyle style)
{
    switch (style) {
    case DictationResultStyle::warning:
        events.append(QStringLiteral("warning:") + text);
        return;
    case DictationResultStyle::transcript:
        events.append(QStringLiteral("transcript:") + text);
        return;
    case DictationResultStyle::transcriptAccessibilityOff:
        events.append(QStringLiteral("accessibilityOff:") + text);
        return;
    }
}

QStringList FakeDictationPanels::warnings() const
{
    QStringList out;
    for (const QString& e : events) {
        if (e.startsWith(QLatin1String("warning:")))
            out.append(e.mid(8));
    }
    return out;
}

QStringList FakeDictationPanels::transcripts() const
{
    QStringList out;
    for (const QString& e : events) {
        if (e.startsWith(QLatin1String("transcript:")))
            out.append(e.mid(11));
    }
    return out;
}

}  // namespace vesk::test
