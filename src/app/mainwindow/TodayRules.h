#pragma once

#include "app/mainwindow/MainWindowRules.h"
#include "service/VeskTodayRecords.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// The today pane's decisions as pure rules: which tasks go into which section, and the texts of a task row and of
// the date line. The pane only draws what these return.
namespace vesk::TodayRules {

// "completed", "done", "complete" or "cancelled", in any letter case.
bool isClosedStatus(const QString& status);

enum class SectionKind { overdue, dueToday, inProgress };

struct TaskSection {
    SectionKind kind = SectionKind::dueToday;
    QList<VeskTodayTask> tasks;
};

// The sections shown for a record, in order: Overdue when it has open tasks, Due today always, In progress when
// `all_open_tasks` holds open "in_progress" tasks listed in neither of the other two.
QList<TaskSection> taskSections(const VeskTodayPayload& payload);

QString sectionTitle(SectionKind kind);
Tint sectionTint(SectionKind kind);
// The theme icon standing for the section's symbol.
QString sectionIcon(SectionKind kind);

// The first non-empty of the subtitle, client, project and workspace names; empty when none is.
QString contextLine(const VeskTodayTask& task);
// The service's due label, after "Overdue · " for an overdue task; none without a label.
std::optional<QString> dueText(const VeskTodayTask& task);
// "Urgent", "High" or "Low" for exactly "urgent", "high" or "low"; "Medium" for anything else.
QString priorityLabel(const QString& priority);

// Year, month and day from a service date of three dash-separated numbers; none for anything else.
std::optional<QDate> parseServiceDay(const QString& text);
// The day the header names: the record's day, else `today`, in the locale's long date form.
QString dateLine(const std::optional<VeskTodayPayload>& payload, const QDate& today);

}  // namespace vesk::TodayRules
