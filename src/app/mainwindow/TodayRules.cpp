#include "app/mainwindow/TodayRules.h"

#include <QLocale>
#include <QSet>

namespace vesk::TodayRules {

namespace {


const QString kInProgressStatus = QStringLiteral("in_progress");

QList<VeskTodayTask> openTasks(const QList<VeskTodayTask>& tasks)
{
    QList<VeskTodayTask> open;
    for (const VeskTodayTask& task : tasks)
        if (!isClosedStatus(task.status))
            open.append(task);
    return open;
}

QSet<QString> idsOf(const QList<VeskTodayTask>& tasks)
{
    QSet<QString> ids;
    for (const VeskTodayTask& task : tasks)
        ids.insert(task.id);
    return ids;
}

// A piece of the service date: decimal digits, optionally after one "+".
std::optional<int> datePiece(const QString& piece)
{
    const QString digits = piece.startsWith(QLatin1Char('+')) ? piece.mid(1) : piece;
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

bool isClosedStatus(const QString& status)
{
    static const QStringList closed{QStringLiteral("completed"), QStringLiteral("done"), QStringLiteral("complete"),
                                    QStringLiteral("cancelled")};
    return closed.contains(status.toLower());
}

QList<TaskSection> taskSections(const VeskTodayPayload& payload)
{
    const QList<VeskTodayTask> overdue = openTasks(payload.overdue_tasks);
    const QList<VeskTodayTask> dueToday = openTasks(payload.tasks_due_today);
    const QSet<QString> overdueIds = idsOf(overdue);
    const QSet<QString> dueTodayIds = idsOf(dueToday);
    QList<VeskTodayTask> inProgress;
    for (const VeskTodayTask& task : payload.all_open_tasks) {
        if (!isClosedStatus(task.status) && task.status == kInProgressStatus && !overdueIds.contains(task.id)
            && !dueTodayIds.contains(task.id))
            inProgress.append(task);
    }
    QList<TaskSection> sections;
    if (!overdue.isEmpty())
        sections.append({SectionKind::overdue, overdue});
    sections.append({SectionKind::dueToday, dueToday});
    if (!inProgress.isEmpty())
        sections.append({SectionKind::inProgress, inProgress});
    return sections;
}

QString sectionTitle(SectionKind kind)
{
    switch (kind) {
    case SectionKind::overdue:
        return QStringLiteral("Overdue");
    case SectionKind::dueToday:
        return QStringLiteral("Due today");
    case SectionKind::inProgress:
        return QStringLiteral("In progress");
    }
    return {};
}

Tint sectionTint(SectionKind kind)
{
    switch (kind) {
    case SectionKind::overdue:
        return Tint::orange;
    case SectionKind::dueToday:
        return Tint::accent;
    case SectionKind::inProgress:
        return Tint::blue;
    }
    return Tint::primary;
}

QString sectionIcon(SectionKind kind)
{
    switch (kind) {
    case SectionKind::overdue:
        return QStringLiteral("dialog-warning");
    case SectionKind::dueToday:
        return QStringLiteral("weather-clear");
    case SectionKind::inProgress:
        return QStringLiteral("media-playback-start");
    }
    return {};
}

QString contextLine(const VeskTodayTask& task)
{
    for (const std::optional<QString>* field : {&task.subtitle, &task.client_name, &task.project_name,
                                                &task.workspace_name}) {
        if (*field && !(*field)->isEmpty())
            return **field;
    }
    return {};
}

std::optional<QString> dueText(const VeskTodayTask& task)
{
    if (!task.due_date_label || task.due_date_label->isEmpty())
        return std::nullopt;
    return task.overdue ? QStringLiteral("Overdue \u00B7 ") + *task.due_date_label : *task.due_date_label;
}

QString priorityLabel(const QString& priority)
{
    if (priority == QLatin1String("urgent"))
        return QStringLiteral("Urgent");
    if (priority == QLatin1String("high"))
        return QStringLiteral("High");
    if (priority == QLatin1String("low"))
        return QStringLiteral("Low");
    return QStringLiteral("Medium");
}

std::optional<QDate> parseServiceDay(const QString& text)
{
    QList<int> numbers;
    for (const QString& piece : text.split(QLatin1Char('-'), Qt::SkipEmptyParts))
        if (const std::optional<int> number = datePiece(piece))
            numbers.append(*number);
    if (numbers.size() != 3)
        return std::nullopt;
    const QDate date(numbers.at(0), numbers.at(1), numbers.at(2));
    return date.isValid() ? std::optional(date) : std::nullopt;
}

QString dateLine(const std::optional<VeskTodayPayload>& payload, const QDate& today)
{
    const std::optional<QDate> day = payload ? parseServiceDay(payload->date) : std::nullopt;
    return QLocale().toString(day.value_or(today), QLocale::LongFormat);
}

}  // namespace vesk::TodayRules
