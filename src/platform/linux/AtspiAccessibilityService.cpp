#include "platform/linux/AtspiAccessibilityService.h"

#include "core/EngineShutdown.h"
#include "platform/linux/AtspiElement.h"
#include "platform/linux/AtspiHeaders.h"
#include "platform/linux/GlibDefaultContextStep.h"
#include "platform/linux/X11Connection.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QPromise>

namespace vesk {

Q_LOGGING_CATEGORY(lcAtspi, "Accessibility", QtInfoMsg)

namespace {

const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");
const QString kStatusInterface = QStringLiteral("org.a11y.Status");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// How long one AT-SPI call may wait for the other application; a hung application costs at most this.
constexpr int kReplyTimeoutMs = 1500;
constexpr int kStatusTimeoutMs = 2000;
// How long joining the bus waits for the GUI thread's main loop to come round, for a GUI thread held up elsewhere.
constexpr std::chrono::seconds kJoinWait{10};
// How often the desktop's applications are read when some did not answer: an application missed because a busy
// desktop let a read time out would be reported as absent from the accessibility bus.
constexpr int kApplicationScans = 3;
// The search for an application's focused element looks at no more than this many objects.
constexpr int kMaxSearchedObjects = 2000;

void focusEvent(AtspiEvent* event, void* service)
{
    if (event && event->source)
        static_cast<AtspiAccessibilityService*>(service)->noteFocus(event->source, event->detail1 != 0);
    if (event)
        g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// One look through the desktop's applications; `unanswered` says whether some could not be read.
AtspiAccessible* applicationAmong(AtspiAccessible* desktop, qint64 pid, bool& unanswered)
{
    // The library reports a count it could not read as -1, and a child it could not read as none, with no error.
    AtspiAccessible* found = nullptr;
    GError* error = nullptr;
    const gint applications = atspi_accessible_get_child_count(desktop, &error);
    unanswered = error || applications < 0;
    for (gint i = 0; i < applications && !error && !found; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (!application) {
            unanswered = true;
            continue;
        }
        GError* pidError = nullptr;
        const guint applicationPid = atspi_accessible_get_process_id(application, &pidError);
        if (pidError) {
            unanswered = true;
            g_error_free(pidError);
        } else if (qint64(applicationPid) == pid) {
            found = static_cast<AtspiAccessible*>(g_object_ref(application));
        }
        g_object_unref(application);
    }
    if (error) {
        unanswered = true;
        g_error_free(error);
    }
    return found;
}

bool hasState(AtspiAccessible* object, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool has = states && atspi_state_set_contains(states, state);
    if (states)
        g_object_unref(states);
    return has;
}

// Breadth-first search below `root` for the object that has the focus.
AtspiAccessible* findFocused(AtspiAccessible* root)
{
    QList<AtspiAccessible*> queue{static_cast<AtspiAccessible*>(g_object_ref(root))};
    AtspiAccessible* found = nullptr;
    int examined = 0;
    while (!queue.isEmpty()) {
        AtspiAccessible* object = queue.takeFirst();
        if (!found && ++examined <= kMaxSearchedObjects) {
            if (hasState(object, ATSPI_STATE_FOCUSED)) {
                found = static_cast<AtspiAccessible*>(g_object_ref(object));
            } else if (object == root || hasState(object, ATSPI_STATE_SHOWING)) {
                GError* error = nullptr;
                const gint children = atspi_accessible_get_child_count(object, &error);
                if (error)
                    g_error_free(error);
                for (gint i = 0; i < children && !error; ++i) {
                    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error))
                        queue.append(child);
                }
                if (error)
                    g_error_free(error);
            }
        }
        g_object_unref(object);
    }
    return found;
}

}  // namespace

struct AtspiAccessibilityService::Job {
    AtspiAccessibilityService* service;
    std::function<void()> work;
    std::shared_ptr<QPromise<void>> promise;
};

AtspiAccessibilityService& AtspiAccessibilityService::instance()
{
    // Never destroyed: elements handed out hold its context, and libatspi keeps its one connection for the life of
    // the process.
    static AtspiAccessibilityService* service = new AtspiAccessibilityService();
    return *service;
}

AtspiAccessibilityService::AtspiAccessibilityService()
{
    m_context = g_main_context_new();
    m_thread.run([this] { serve(); });
}

AtspiAccessibilityService::~AtspiAccessibilityService()
{
    m_closing = true;
    g_main_context_wakeup(m_context);
}

void AtspiAccessibilityService::serve()
{
    // Owned for the thread's life, so that the jobs' element releases see the context as theirs.
    g_main_context_acquire(m_context);
    g_main_context_push_thread_default(m_context);
    const std::stop_callback wake(EngineShutdown::stopToken(), [this] { g_main_context_wakeup(m_context); });
    while (!isLeaving())
        g_main_context_iteration(m_context, TRUE);
    // libatspi offers no stop short of atspi_exit, which would free the objects that live elements still point
    // to. Nothing of it runs once this thread ends: it keeps no thread of its own, and its D-Bus watches and
    // time-outs are sources of this context, which nothing iterates any more. Its connection is left to the kernel.
    endServing();
    g_main_context_pop_thread_default(m_context);
    g_main_context_release(m_context);
}

bool AtspiAccessibilityService::isLeaving() const
{
    return m_closing || EngineShutdown::stopToken().stop_requested();
}

void AtspiAccessibilityService::endServing()
{
    std::lock_guard lock(m_jobsMutex);
    m_serving = false;
    // Whoever waits for this work goes on without it.
    for (Job* job : m_queued)
        job->promise->finish();
    m_queued.clear();
}

int AtspiAccessibilityService::runJob(void* data)
{
    auto* job = static_cast<Job*>(data);
    AtspiAccessibilityService* service = job->service;
    {
        std::lock_guard lock(service->m_jobsMutex);
        std::erase(service->m_queued, job);
    }
    // Work dispatched in the same round as the stop is dropped like the work still queued.
    if (!service->isLeaving()) {
        service->ensureConnected();
        job->work();
    }
    job->promise->finish();
    return G_SOURCE_REMOVE;
}

void AtspiAccessibilityService::ensureConnected()
{
    if (m_connected)
        return;
    X11Connection::prepareThreads();
    // Opened here, where waiting for the bus holds up no one, so that joining it below waits for nothing.
    const bool opened = atspi_get_a11y_bus() != nullptr;
    // libatspi attaches its connection to GLib's default context, which Qt's GUI thread iterates, and then it is
    // moved to this thread's; moved while that thread dispatches one of its watches, the watch is gone under the
    // dispatch. Both are done by the default context's owner, so that nothing of it is dispatched meanwhile.
    int joined = 2;  // atspi_init's answer for a bus it cannot reach
    const auto join = [this, &joined] {
        joined = atspi_init();
        if (joined <= 1)
            atspi_set_main_context(m_context);
    };
    if (opened && !GlibDefaultContextStep::run(join, kJoinWait, [this] { return isLeaving(); })) {
        qCWarning(lcAtspi) << "The accessibility bus was not joined: the GUI thread's main loop did not come round.";
        return;
    }
    if (joined > 1) {
        qCWarning(lcAtspi) << "The accessibility bus cannot be reached.";
        return;
    }
    atspi_set_timeout(kReplyTimeoutMs, kReplyTimeoutMs * 2);
    AtspiEventListener* listener = atspi_event_listener_new(focusEvent, this, nullptr);
    GError* error = nullptr;
    atspi_event_listener_register(listener, "object:state-changed:focused", &error);
    if (error) {
        qCWarning(lcAtspi) << "Focus events are not available:" << error->message;
        g_error_free(error);
    }
    m_connected = true;
}

QFuture<void> AtspiAccessibilityService::run(std::function<void()> work)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    auto* job = new Job{this, std::move(work), promise};
    {
        std::lock_guard lock(m_jobsMutex);
        if (!m_serving) {
            promise->finish();
            delete job;
            return future;
        }
        m_queued.push_back(job);
    }
    g_main_context_invoke_full(m_context, G_PRIORITY_DEFAULT, runJob, job,
                               [](gpointer data) { delete static_cast<Job*>(data); });
    return future;
}

bool AtspiAccessibilityService::isEnabled()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kPropertiesInterface, QStringLiteral("Get"));
    call << kStatusInterface << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kStatusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool AtspiAccessibilityService::enable()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kPropertiesInterface, QStringLiteral("Set"));
    call << kStatusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kStatusTimeoutMs);
    // The launcher answers a switch it could not keep (its settings store unreachable) as one it made: only what
    // it says afterwards counts.
    return reply.type() == QDBusMessage::ReplyMessage && isEnabled();
}

void AtspiAccessibilityService::noteFocus(AtspiAccessible* element, bool focused)
{
    if (focused) {
        if (m_focused)
            g_object_unref(m_focused);
        m_focused = static_cast<AtspiAccessible*>(g_object_ref(element));
    } else if (m_focused == element) {
        g_object_unref(m_focused);
        m_focused = nullptr;
    }
}

std::shared_ptr<AccessibleElement> AtspiAccessibilityService::focusedElement()
{
    ensureConnected();
    if (!m_focused)
        return nullptr;
    // The focus announced last may belong to a window that has since closed or lost its focus.
    if (!hasState(m_focused, ATSPI_STATE_FOCUSED))
        return nullptr;
    return std::make_shared<AtspiElement>(m_focused, m_context);
}

std::shared_ptr<AccessibleElement> AtspiAccessibilityService::focusedElement(qint64 pid)
{
    AtspiAccessible* application = findApplication(pid);
    if (!application)
        return nullptr;
    std::shared_ptr<AccessibleElement> result;
    if (AtspiAccessible* focused = findFocused(application)) {
        result = std::make_shared<AtspiElement>(focused, m_context);
        g_object_unref(focused);
    }
    g_object_unref(application);
    return result;
}

std::shared_ptr<AccessibleElement> AtspiAccessibilityService::application(qint64 pid)
{
    AtspiAccessible* application = findApplication(pid);
    if (!application)
        return nullptr;
    auto element = std::make_shared<AtspiElement>(application, m_context);
    g_object_unref(application);
    return element;
}

AtspiAccessible* AtspiAccessibilityService::findApplication(qint64 pid)
{
    ensureConnected();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    AtspiAccessible* found = nullptr;
    bool unanswered = true;
    for (int scan = 0; scan < kApplicationScans && unanswered && !found; ++scan)
        found = applicationAmong(desktop, pid, unanswered);
    g_object_unref(desktop);
    return found;
}

}  // namespace vesk
