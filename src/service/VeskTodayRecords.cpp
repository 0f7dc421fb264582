#include "service/VeskTodayRecords.h"

namespace vesk {

VeskTodayTask VeskTodayTask::read(const VeskJsonReader& json)
{
    VeskTodayTask task;
    task.id = json.string("id");
    task.title = json.string("title");
    task.status = json.string("status");
    task.priority = json.string("priority");
    task.due_date = json.optionalString("due_date");
    task.due_date_label = json.optionalString("due_date_label");
    task.overdue = json.boolean("overdue");
    task.workspace_name = json.optionalString("workspace_name");
    task.workspace_slug = json.optionalString("workspace_slug");
    task.client_name = json.optionalString("client_name");
    task.project_name = json.optionalString("project_name");
    task.subtitle = json.optionalString("subtitle");
    task.detail_path = json.optionalString("detail_path");
    task.account_id = json.optionalString("account_id");
    return task;
}

VeskTodayPayload VeskTodayPayload::read(const VeskJsonReader& json)
{
    VeskTodayPayload today;
    today.date = json.string("date");
    today.planner_day_path = json.string("planner_day_path");
    today.tasks_path = json.string("tasks_path");
    today.tasks_due_today = json.list<VeskTodayTask>("tasks_due_today");
    today.overdue_tasks = json.list<VeskTodayTask>("overdue_tasks");
    today.all_open_tasks = json.list<VeskTodayTask>("all_open_tasks");
    return today;
}

}  // namespace vesk
