#pragma once

#include "core/Clock.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

namespace vesk {

class SessionEndMonitor;
class WorkInProgress;

// Every way out of the program (the Quit command, a termination signal, the end of the desktop session) comes
// here: work in progress is finished or saved first, within a bounded wait, and then the program quits. A second
// request while the first is finishing changes nothing.
class QuitGuard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool quitting READ isQuitting NOTIFY quittingChanged)
public:
    // How long the work may take before the program quits anyway; a shutdown is held off for less (logind's own
    // limit), so the work should save before it polishes.
    static constexpr Clock::Duration kFinishWorkLimit = std::chrono::seconds(20);

    using QuitAction = std::function<void()>;

    // `quit` ends the program (QCoreApplication::quit by default).
    explicit QuitGuard(WorkInProgress& work, QuitAction quit = {}, Clock::Duration limit = kFinishWorkLimit,
                       QObject* parent = nullptr);

    // Asks to end the program whenever `monitor` says so, and lets its shutdown go on once the work is saved.
    void watch(SessionEndMonitor& monitor);

    bool isQuitting() const { return m_quitting; }

    // The Quit command. Returns at once; the program quits when the work is done or the limit has passed.
    void requestQuit();

signals:
    void quittingChanged(bool quitting);
    // The wait for work in progress is over (finished, failed or out of time); the program quits next.
    void workFinished();

private:
    QCoro::Task<> finishThenQuit();

    WorkInProgress& m_work;
    QuitAction m_quit;
    Clock::Duration m_limit;
    QList<QPointer<SessionEndMonitor>> m_monitors;
    bool m_quitting = false;
};

}  // namespace vesk
