#include "dictation/desktop/DesktopDictation.h"

#include "core/Async.h"
#include "dictation/desktop/BoundedCall.h"
#include "dictation/desktop/ClipboardSnapshot.h"
#include "dictation/desktop/DictationFieldAccess.h"
#include "dictation/desktop/DictationFieldText.h"
#include "platform/AccessibilityService.h"
#include "platform/DesktopWindows.h"
#include "platform/GlobalKeyMonitor.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSet>
#include <QtConcurrent>

namespace vesk {

Q_LOGGING_CATEGORY(lcDelivery, "DictationDelivery", QtInfoMsg)

using namespace DictationAccessibility;

namespace {

// Window classes of terminal emulators, which paste with Ctrl+Shift+V (Ctrl+V is a control character there).
bool isTerminalClass(const QString& windowClass)
{
    static const QSet<QString> terminals{
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("urxvt"), QStringLiteral("rxvt"),
        QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal-server"), QStringLiteral("org.gnome.terminal"),
        QStringLiteral("org.gnome.console"), QStringLiteral("kgx"), QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"), QStringLiteral("terminator"), QStringLiteral("tilix"),
        QStringLiteral("alacritty"), QStringLiteral("kitty"), QStringLiteral("foot"),
        QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("st-256color"), QStringLiteral("lxterminal"),
        QStringLiteral("mate-terminal"), QStringLiteral("qterminal"), QStringLiteral("terminology"),
        QStringLiteral("sakura"), QStringLiteral("guake"), QStringLiteral("tilda"), QStringLiteral("yakuake")};
    return terminals.contains(windowClass.toLower());
}

// The name of a running process for the log ("pid N" when it cannot be read).
QString applicationName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("pid %1").arg(pid);
}

QString pidText(std::optional<qint64> pid)
{
    return QString::number(pid.value_or(-1));
}

// Where the paste puts the text: the range to select first (length 0 leaves the field's caret alone).
struct PastePlan {
    std::optional<QString> chrome;
    QString before;
    QString raw;
    int location = 0;
    int length = 0;
    bool selectsChrome = false;
    bool passwordField = false;
};

PastePlan planPaste(AccessibleElement& element, const DictationFieldTarget& target)
{
    PastePlan plan;
    plan.passwordField = element.isPasswordField();
    plan.chrome = target.fieldChrome ? target.fieldChrome : currentChrome(element, std::nullopt);
    plan.before = chromeStrippedValue(element, plan.chrome).value_or(QString());
    plan.raw = element.value().value_or(QString());
    plan.location = target.insertLocation;
    plan.length = target.selectionLength;
    const QString shown = plan.raw.isEmpty() ? plan.chrome.value_or(QString()) : plan.raw;
    if (plan.chrome && !plan.chrome->isEmpty() && looksLikeChromeOnly(shown, plan.chrome, element.characterCount())) {
        plan.location = 0;
        plan.length = int(shown.size());
    } else if (const auto selection = currentSelection(element, plan.chrome); selection && selection->length >= 1) {
        plan.location = selection->location;
        plan.length = selection->length;
    }
    plan.selectsChrome = plan.chrome && plan.before.isEmpty() && !plan.raw.isEmpty();
    return plan;
}

}  // namespace

DesktopDictation::DesktopDictation(AccessibilityService& accessibility, DesktopWindows& windows,
                                   GlobalKeyMonitor& keys, DictationSoundCues& cues)
    : m_accessibility(accessibility), m_windows(windows), m_keys(keys), m_cues(cues)
{
}

template <typename T>
QCoro::Task<std::optional<T>> DesktopDictation::onAccessibility(std::function<T()> call)
{
    AccessibilityService* service = &m_accessibility;
    std::function<QFuture<void>(std::function<void()>)> start = [service](std::function<void()> job) {
        return service->run(std::move(job));
    };
    QCoro::Task<std::optional<T>> task = boundedCall<T>(std::move(start), std::move(call), callLimit);
    co_return co_await std::move(task);
}

template <typename T>
QCoro::Task<std::optional<T>> DesktopDictation::onWindows(std::function<T()> call)
{
    std::function<QFuture<void>(std::function<void()>)> start = [](std::function<void()> job) {
        return QtConcurrent::run(std::move(job));
    };
    QCoro::Task<std::optional<T>> task = boundedCall<T>(std::move(start), std::move(call), callLimit);
    co_return co_await std::move(task);
}

QString DesktopDictation::pasteUnavailableReason() const
{
    return m_windows.unavailableReason();
}

QCoro::Task<bool> DesktopDictation::isAccessibilityAllowed()
{
    AccessibilityService* service = &m_accessibility;
    std::function<bool()> call = [service] { return service->isEnabled(); };
    const std::optional<bool> enabled = co_await onAccessibility<bool>(std::move(call));
    co_return enabled.value_or(false);
}

QCoro::Task<bool> DesktopDictation::switchOnAccessibility()
{
    AccessibilityService* service = &m_accessibility;
    std::function<bool()> call = [service] { return service->enable(); };
    const std::optional<bool> enabled = co_await onAccessibility<bool>(std::move(call));
    co_return enabled.value_or(false);
}

QCoro::Task<bool> DesktopDictation::isInputMonitoringAllowed()
{
    GlobalKeyMonitor* keys = &m_keys;
    std::function<bool()> call = [keys] { return keys->unavailableReason().isEmpty(); };
    const std::optional<bool> allowed = co_await onWindows<bool>(std::move(call));
    co_return allowed.value_or(false);
}

void DesktopDictation::playStartCue()
{
    m_cues.playStart();
}

void DesktopDictation::playStopCue()
{
    m_cues.playStop();
}

QCoro::Task<std::optional<qint64>> DesktopDictation::focusedApplicationPID()
{
    // The window system knows who is in front on X11; elsewhere the accessibility focus events do.
    DesktopWindows* windows = &m_windows;
    std::function<std::optional<qint64>()> fromWindows = [windows] { return windows->activeWindowProcess(); };
    if (const auto pid = co_await onWindows<std::optional<qint64>>(std::move(fromWindows)); pid && *pid)
        co_return *pid;
    AccessibilityService* service = &m_accessibility;
    std::function<std::optional<qint64>()> fromFocus = [service]() -> std::optional<qint64> {
        const auto element = service->focusedElement();
        return element ? element->processId() : std::nullopt;
    };
    const auto focused = co_await onAccessibility<std::optional<qint64>>(std::move(fromFocus));
    co_return focused.value_or(std::nullopt);
}

QCoro::Task<std::shared_ptr<const DictationTarget>> DesktopDictation::captureFocusedTarget(std::optional<qint64> pidHint)
{
    if (!co_await isAccessibilityAllowed())
        co_return std::shared_ptr<const DictationTarget>();
    QList<qint64> candidates;
    if (pidHint)
        candidates << *pidHint;
    if (const auto front = co_await focusedApplicationPID())
        candidates << *front;
    const qint64 self = QCoreApplication::applicationPid();
    AccessibilityService* service = &m_accessibility;
    std::function<std::shared_ptr<DictationFieldTarget>()> capture =
        [service, candidates, self]() -> std::shared_ptr<DictationFieldTarget> {
            if (const auto field = nearestTextInputElement(service->focusedElement());
                field && field->processId() != self)
                return captureTarget(field);
            QSet<qint64> seen;
            for (const qint64 pid : candidates) {
                if (pid == 0 || pid == self || seen.contains(pid))
                    continue;
                seen.insert(pid);
                if (const auto field = nearestTextInputElement(service->focusedElement(pid)))
                    return captureTarget(field);
            }
            return nullptr;
        };
    const auto target = co_await onAccessibility<std::shared_ptr<DictationFieldTarget>>(std::move(capture));
    co_return std::shared_ptr<const DictationTarget>(target.value_or(nullptr));
}

QCoro::Task<std::optional<qint64>> DesktopDictation::resolveTargetPID(std::optional<DictationHostContext> context)
{
    const qint64 self = QCoreApplication::applicationPid();
    QList<std::optional<qint64>> candidates;
    if (context)
        candidates << context->startPID << context->stopPID;
    for (const auto& pid : candidates) {
        if (pid && *pid != 0 && *pid != self)
            co_return pid;
    }
    const std::optional<qint64> front = co_await focusedApplicationPID();
    if (front && *front != 0 && *front != self)
        co_return front;
    co_return std::nullopt;
}

QCoro::Task<bool> DesktopDictation::deliverText(QString text, std::optional<DictationHostContext> context,
                                                std::shared_ptr<const DictationTarget> target,
                                                CancellationToken cancellation)
{
    const QString trimmed = text.trimmed();
    const bool trusted = co_await isAccessibilityAllowed();
    if (!trusted || trimmed.isEmpty()) {
        qCCritical(lcDelivery, "deliverText aborted trusted=%d empty=%d", trusted, trimmed.isEmpty());
        co_return false;
    }
    const std::optional<qint64> pid = co_await resolveTargetPID(context);
    if (!pid) {
        qCCritical(lcDelivery).noquote() << QStringLiteral("deliverText: no target PID start=%1 stop=%2")
                                                .arg(pidText(context ? context->startPID : std::nullopt),
                                                     pidText(context ? context->stopPID : std::nullopt));
        co_return false;
    }
    qCInfo(lcDelivery).noquote() << QStringLiteral("deliverText → %1 (%2 chars)").arg(applicationName(*pid)).arg(trimmed.size());

    DesktopWindows* windows = &m_windows;
    const qint64 targetPid = *pid;
    std::function<bool()> activate = [windows, targetPid] { return windows->activateProcessWindow(targetPid); };
    co_await onWindows<bool>(std::move(activate));
    co_await sleepFor(activationPause);

    const auto field = std::dynamic_pointer_cast<const DictationFieldTarget>(target);
    if (field && field->element && co_await insertIntoTarget(trimmed, field, cancellation)) {
        qCInfo(lcDelivery, "deliverText: verified AX insert via preferred target");
        co_return true;
    }
    const bool pasted = co_await pasteViaClipboard(trimmed, targetPid, field, cancellation);
    qCInfo(lcDelivery, "deliverText: clipboard/Ctrl+V result=%d", pasted);
    co_return pasted;
}

QCoro::Task<bool> DesktopDictation::insertIntoTarget(QString text, std::shared_ptr<const DictationFieldTarget> target,
                                                     CancellationToken cancellation)
{
    std::function<bool()> insert = [text, target, cancellation]() -> bool {
        AccessibleElement& element = *target->element;
        // The role is read again now: the element may have turned into a password field since the capture.
        if (cancellation.isCancelled() || element.isPasswordField())
            return false;
        element.focus();
        const std::optional<QString> chrome = currentChrome(element, target->fieldChrome);
        const QString raw = element.value().value_or(QString());
        const QString shown = raw.isEmpty() ? chrome.value_or(QString()) : raw;
        int location = target->insertLocation;
        int length = target->selectionLength;
        if (chrome && !chrome->isEmpty() && looksLikeChromeOnly(shown, chrome, element.characterCount())) {
            location = 0;
            length = int(shown.size());
        } else if (const auto selection = currentSelection(element, chrome); selection && selection->length >= 1) {
            location = selection->location;
            length = selection->length;
        }
        if (cancellation.isCancelled())
            return false;
        return insertViaAccessibility(text, element, location, length, chrome);
    };
    const auto inserted = co_await onAccessibility<bool>(std::move(insert));
    co_return inserted.value_or(false);
}

QCoro::Task<bool> DesktopDictation::pasteViaClipboard(QString text, qint64 pid,
                                                      std::shared_ptr<const DictationFieldTarget> target,
                                                      CancellationToken cancellation)
{
    if (const QString reason = m_windows.unavailableReason(); !reason.isEmpty()) {
        qCWarning(lcDelivery).noquote() << "deliverText: no paste keystroke here:" << reason;
        co_return false;
    }
    const std::shared_ptr<AccessibleElement> element = target ? target->element : nullptr;
    std::optional<PastePlan> plan;
    if (element) {
        std::function<PastePlan()> planning = [element, target] { return planPaste(*element, *target); };
        plan = co_await onAccessibility<PastePlan>(std::move(planning));
    }
    if (plan && plan->passwordField)
        co_return false;

    // A format offered but not given (an owner slow to answer on a busy desktop) is asked for again; one that
    // still does not come is lost with the paste, and the log names it.
    ClipboardSnapshot snapshot = ClipboardSnapshot::take();
    for (int read = 1; read < clipboardReads && !snapshot.unread().isEmpty(); ++read) {
        co_await sleepFor(clipboardRereadPause);
        snapshot.readAgain();
    }
    if (!snapshot.unread().isEmpty())
        qCWarning(lcDelivery).noquote() << "deliverText: the clipboard did not give" << snapshot.unread().join(u", ")
                                        << "- pasting without it; it will not be put back";
    bool result = false;
    try {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        DesktopWindows* windows = &m_windows;
        std::function<bool()> activate = [windows, pid] { return windows->activateProcessWindow(pid); };
        co_await onWindows<bool>(std::move(activate));
        co_await sleepFor(pastePreparePause);
        if (plan && (plan->length >= 1 || plan->selectsChrome)) {
            const TextRange range{plan->location, plan->length >= 1 ? plan->length : int(plan->raw.size())};
            std::function<bool()> select = [element, range] {
                element->focus();
                return element->setSelectedRange(range);
            };
            co_await onAccessibility<bool>(std::move(select));
            co_await sleepFor(selectionPause);
        }
        const bool posted = co_await pasteWhenSafe(pid, element, cancellation);
        co_await sleepFor(pasteSettlePause);
        result = posted;
        if (posted && plan) {
            const PastePlan p = *plan;
            std::function<bool()> confirm = [element, p, text]() -> bool {
                cleanUpChromeResidue(*element, text, p.chrome);
                const std::optional<QString> value = element->value();
                if (!value)
                    return true;  // unreadable: the keystroke was sent, which is all that can be known
                if (p.chrome && fieldShowsChrome(*value, text, *p.chrome))
                    return false;
                const bool hadContent = !p.before.isEmpty();
                const InsertionCheck check{text, p.before, p.chrome, hadContent ? p.location : 0,
                                           hadContent ? std::min(int(p.before.size()), p.length) : 0};
                if (!insertionConfirmed(check, cleanedFieldValue(*value, text, p.chrome)))
                    return false;
                placeCaretAfterInsertion(*element, text, check.location, p.chrome);
                return true;
            };
            const std::optional<bool> confirmed = co_await onAccessibility<bool>(std::move(confirm));
            result = confirmed.value_or(posted);
        }
    } catch (...) {
        snapshot.restore();
        throw;
    }
    snapshot.restore();
    co_return result;
}

QCoro::Task<bool> DesktopDictation::pasteWhenSafe(qint64 pid, std::shared_ptr<AccessibleElement> element,
                                                  CancellationToken cancellation)
{
    // Checked right before the keystroke: the delivery is still wanted, the captured application is in front
    // (activation may have been refused), and the focused element there is no password field.
    if (cancellation.isCancelled())
        co_return false;
    DesktopWindows* windows = &m_windows;
    std::function<std::optional<qint64>()> frontProcess = [windows] { return windows->activeWindowProcess(); };
    const auto front = co_await onWindows<std::optional<qint64>>(std::move(frontProcess));
    if (!front || *front != pid) {
        qCWarning(lcDelivery).noquote() << "deliverText: the captured application is not in front; not pasting";
        co_return false;
    }
    AccessibilityService* service = &m_accessibility;
    std::function<bool()> passwordCheck = [service, pid, element] {
        if (element && element->isPasswordField())
            return true;
        const auto focused = service->focusedElement(pid);
        return focused && focused->isPasswordField();
    };
    const auto secret = co_await onAccessibility<bool>(std::move(passwordCheck));
    if (secret.value_or(true)) {
        qCWarning(lcDelivery).noquote() << "deliverText: the focused field is a password field; not pasting";
        co_return false;
    }
    std::function<QString()> classOfFront = [windows] { return windows->activeWindowClass(); };
    const QString windowClass = (co_await onWindows<QString>(std::move(classOfFront))).value_or(QString());
    if (cancellation.isCancelled())
        co_return false;
    const bool terminal = isTerminalClass(windowClass);
    std::function<bool()> paste = [windows, terminal] { return windows->sendPasteKeystroke(terminal); };
    const auto sent = co_await onWindows<bool>(std::move(paste));
    co_return sent.value_or(false);
}

}  // namespace vesk
