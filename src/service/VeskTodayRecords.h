#pragma once

#include "service/VeskJson.h"

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// One open task of the today view.
struct VeskTodayTask {
    QString id;
    QString title;
    QString status;
    QString priority;
    std::optional<QString> due_date;
    std::optional<QString> due_date_label;
    bool overdue = false;
    std::optional<QString> workspace_name;
    std::optional<QString> workspace_slug;
    std::optional<QString> client_name;
    std::optional<QString> project_name;
    std::optional<QString> subtitle;
    std::optional<QString> detail_path;
    std::optional<QString> account_id;

    bool operator==(const VeskTodayTask&) const = default;
    static VeskTodayTask read(const VeskJsonReader& json);
};

// The today view's data; the paths are paths in the web application.
struct VeskTodayPayload {
    QString date;
    QString planner_day_path;
    QString tasks_path;
    QList<VeskTodayTask> tasks_due_today;
    QList<VeskTodayTask> overdue_tasks;
    QList<VeskTodayTask> all_open_tasks;

    bool operator==(const VeskTodayPayload&) const = default;
    static VeskTodayPayload read(const VeskJsonReader& json);
};

}  // namespace vesk
