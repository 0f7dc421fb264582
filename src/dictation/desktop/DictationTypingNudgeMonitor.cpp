#include "dictation/desktop/DictationTypingNudgeMonitor.h"

#include "dictation/desktop/BoundedCall.h"
#include "dictation/desktop/DictationFieldAccess.h"
#include "dictation/desktop/DictationTypingNudgeController.h"
#include "platform/AccessibilityService.h"
#include "platform/DesktopWindows.h"
#include "platform/GlobalKeyMonitor.h"

namespace vesk {

namespace {
// How long one focused-field query may take before the key is counted as typed outside any field.
constexpr std::chrono::milliseconds kFieldQueryLimit{1000};
// Keys waiting while the field queries run; beyond this, keys are dropped (a stalled accessibility bus).
constexpr qsizetype kMaxQueuedKeys = 64;
}  // namespace

DictationTypingNudgeMonitor::DictationTypingNudgeMonitor(GlobalKeyMonitor& keys, AccessibilityService& accessibility,
                                                         DesktopWindows& windows,
                                                         DictationTypingNudgeController& controller, Service service,
                                                         QObject* parent)
    : QObject(parent), m_keys(keys), m_accessibility(accessibility), m_windows(windows), m_controller(controller),
      m_service(std::move(service))
{
}

void DictationTypingNudgeMonitor::start()
{
    stop();
    if (!m_keys.isListening() && !m_keys.start())
        return;
    m_connection = connect(&m_keys, &GlobalKeyMonitor::keyEvent, this, &DictationTypingNudgeMonitor::handleKeyDown);
}

void DictationTypingNudgeMonitor::stop()
{
    disconnect(m_connection);
    m_connection = {};
}

bool DictationTypingNudgeMonitor::isSilenced() const
{
    return m_suppressedForSession || m_nudgeVisible;
}

void DictationTypingNudgeMonitor::handleKeyDown(const GlobalKeyEvent& event)
{
    if (!event.pressed || isSilenced() || event.commandModifiers)
        return;
    if (m_queue.size() >= kMaxQueuedKeys)
        return;
    m_queue.enqueue(TypedKey{event.text, event.key == PhysicalKey::backspace});
    if (!m_draining)
        drainQueue();
}

QCoro::Task<> DictationTypingNudgeMonitor::drainQueue()
{
    m_draining = true;
    QPointer<DictationTypingNudgeMonitor> self(this);
    while (self && !m_queue.isEmpty()) {
        const TypedKey key = m_queue.dequeue();
        if ((m_service.isBusy && m_service.isBusy()) || isSilenced())
            continue;
        const std::optional<QString> fingerprint = co_await focusedFieldFingerprint();
        if (!self)
            co_return;
        if (isSilenced())
            continue;
        if (m_counter.keyTyped(fingerprint, key.text, key.isDelete))
            showNudge();
    }
    if (self)
        m_draining = false;
}

QCoro::Task<std::optional<QString>> DictationTypingNudgeMonitor::focusedFieldFingerprint()
{
    AccessibilityService* service = &m_accessibility;
    DesktopWindows* windows = &m_windows;
    std::function<QFuture<void>(std::function<void()>)> start = [service](std::function<void()> job) {
        return service->run(std::move(job));
    };
    std::function<std::optional<QString>()> query = [service, windows]() -> std::optional<QString> {
        auto focused = service->focusedElement();
        if (!focused) {
            if (const auto pid = windows->activeWindowProcess())
                focused = service->focusedElement(*pid);
        }
        const auto field = DictationAccessibility::nearestTextInputElement(focused);
        return field ? DictationAccessibility::fieldFingerprint(*field) : std::nullopt;
    };
    QCoro::Task<std::optional<std::optional<QString>>> task =
        boundedCall<std::optional<QString>>(std::move(start), std::move(query), kFieldQueryLimit);
    const auto fingerprint = co_await std::move(task);
    co_return fingerprint.value_or(std::nullopt);
}

void DictationTypingNudgeMonitor::showNudge()
{
    if (isSilenced())
        return;
    m_nudgeVisible = true;
    QPointer<DictationTypingNudgeMonitor> self(this);
    const auto answered = [self] {
        if (!self)
            return;
        self->m_suppressedForSession = true;
        self->m_nudgeVisible = false;
        self->m_controller.hidePanel();
    };
    std::function<void()> toggle = m_service.toggleDictation;
    m_controller.show(
        m_service.hotkeyDisplayName ? m_service.hotkeyDisplayName() : QString(),
        [answered, toggle] {
            answered();
            if (toggle)
                toggle();
        },
        answered);
}

}  // namespace vesk
