#pragma once

#include "service/VeskTodayRecords.h"

#include <QWidget>

namespace vesk {

// One task of the today pane: the status symbol, the title, the context line, the due text with the priority
// badge, and a link to the task in the web application when its path makes one.
class TodayTaskRow : public QWidget {
    Q_OBJECT
public:
    // `apiBaseURL` is the stored service address the task's link is resolved against.
    TodayTaskRow(const VeskTodayTask& task, const QString& apiBaseURL, QWidget* parent = nullptr);

    const VeskTodayTask& task() const { return m_task; }

private:
    VeskTodayTask m_task;
};

}  // namespace vesk
