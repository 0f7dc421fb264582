#include "dictation/assembly/DictationNudgeControl.h"

#include "dictation/desktop/DictationTypingNudgeController.h"
#include "dictation/desktop/DictationTypingNudgeMonitor.h"

#include <QPointer>
#include <QTimer>

namespace vesk {

DictationNudgeControl::DictationNudgeControl(DictationTypingNudgeMonitor& monitor,
                                             DictationTypingNudgeController& panel)
    : m_monitor(monitor), m_panel(panel)
{
}

void DictationNudgeControl::start()
{
    m_monitor.start();
}

void DictationNudgeControl::stop()
{
    m_monitor.stop();
}

void DictationNudgeControl::suppressForSession()
{
    m_monitor.setSuppressedForSession(true);
    m_monitor.setNudgeVisible(false);
    // The panel goes away on a later turn of the event loop, so the dictation's start is not held up by it.
    QPointer<DictationTypingNudgeMonitor> monitor(&m_monitor);
    DictationTypingNudgeController* panel = &m_panel;
    QTimer::singleShot(0, &m_monitor, [monitor, panel] {
        if (monitor)
            panel->hidePanel();
    });
}

}  // namespace vesk
