#include "QtPrinters.h"
#include "app/mainwindow/TodayRules.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace vesk::test {

namespace {

using TodayRules::SectionKind;

VeskTodayTask task(const QString& id, const QString& status)
{
    VeskTodayTask t;
    t.id = id;
    t.title = id;
    t.status = status;
    t.priority = QStringLiteral("medium");
    return t;
}

QStringList ids(const QList<VeskTodayTask>& tasks)
{
    QStringList result;
    for (const VeskTodayTask& t : tasks)
        result.append(t.id);
    return result;
}

TEST(TodayRulesTest, ClosedStatusesInAnyLetterCaseAreLeftOut)
{
    const std::pair<const char*, bool> cases[] = {
        {"completed", true}, {"DONE", true},     {"Complete", true},     {"cancelled", true},
        {"canceled", false}, {"todo", false},    {"in_progress", false}, {"", false},
    };
    for (const auto& [status, closed] : cases)
        EXPECT_EQ(TodayRules::isClosedStatus(QString::fromLatin1(status)), closed) << status;
}

TEST(TodayRulesTest, SectionsKeepTheServicesOrderAndInProgressHoldsOnlyTasksListedNowhereElse)
{
    VeskTodayPayload payload;
    payload.overdue_tasks = {task("o1", "todo"), task("shared", "todo"), task("oDone", "Done")};
    payload.tasks_due_today = {task("d2", "in_progress"), task("shared", "todo"), task("d1", "todo"),
                               task("dX", "CANCELLED")};
    payload.all_open_tasks = {task("p2", "in_progress"), task("d2", "in_progress"), task("o1", "in_progress"),
                              task("pCase", "In_Progress"), task("p1", "in_progress"), task("oDone", "in_progress"),
                              task("plain", "todo")};

    const QList<TodayRules::TaskSection> sections = TodayRules::taskSections(payload);

    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].kind, SectionKind::overdue);
    EXPECT_EQ(ids(sections[0].tasks), (QStringList{"o1", "shared"}));
    EXPECT_EQ(sections[1].kind, SectionKind::dueToday);
    EXPECT_EQ(ids(sections[1].tasks), (QStringList{"d2", "shared", "d1"}));
    EXPECT_EQ(sections[2].kind, SectionKind::inProgress);
    // "oDone" is closed in the overdue list, so it is not listed there and may appear in progress.
    EXPECT_EQ(ids(sections[2].tasks), (QStringList{"p2", "p1", "oDone"}));
}

TEST(TodayRulesTest, EmptyListsGiveOnlyTheDueTodaySection)
{
    const QList<TodayRules::TaskSection> sections = TodayRules::taskSections(VeskTodayPayload{});
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].kind, SectionKind::dueToday);
    EXPECT_TRUE(sections[0].tasks.isEmpty());
}

TEST(TodayRulesTest, TheContextLineIsTheFirstNonEmptyOfFourFields)
{
    VeskTodayTask t = task("a", "todo");
    EXPECT_EQ(TodayRules::contextLine(t), QString());
    t.workspace_name = QStringLiteral("Workspace");
    EXPECT_EQ(TodayRules::contextLine(t), QStringLiteral("Workspace"));
    t.project_name = QStringLiteral("Project");
    EXPECT_EQ(TodayRules::contextLine(t), QStringLiteral("Project"));
    t.client_name = QStringLiteral("Client");
    t.subtitle = QString();
    EXPECT_EQ(TodayRules::contextLine(t), QStringLiteral("Client"));
    t.subtitle = QStringLiteral("Subtitle");
    EXPECT_EQ(TodayRules::contextLine(t), QStringLiteral("Subtitle"));
}

TEST(TodayRulesTest, DueTextAndPriorityBadge)
{
    VeskTodayTask t = task("a", "todo");
    EXPECT_FALSE(TodayRules::dueText(t).has_value());
    t.overdue = true;
    EXPECT_FALSE(TodayRules::dueText(t).has_value());
    t.due_date_label = QString();
    EXPECT_FALSE(TodayRules::dueText(t).has_value());
    t.due_date_label = QStringLiteral("Yesterday");
    EXPECT_EQ(TodayRules::dueText(t), QStringLiteral("Overdue \u00B7 Yesterday"));
    t.overdue = false;
    EXPECT_EQ(TodayRules::dueText(t), QStringLiteral("Yesterday"));

    const std::pair<const char*, const char*> priorities[] = {
        {"urgent", "Urgent"}, {"high", "High"}, {"low", "Low"}, {"medium", "Medium"}, {"", "Medium"},
        {"Urgent", "Medium"}, {"HIGH", "Medium"},
    };
    for (const auto& [priority, label] : priorities)
        EXPECT_EQ(TodayRules::priorityLabel(QString::fromLatin1(priority)), QString::fromLatin1(label)) << priority;
}

TEST(TodayRulesTest, TheServiceDayNeedsExactlyThreeNumbers)
{
    const std::pair<const char*, std::optional<QDate>> cases[] = {
        {"2026-12-14", QDate(2026, 12, 14)},
        {"+2026-+3-05", QDate(2026, 3, 5)},
        {"--2026--1--2--", QDate(2026, 1, 2)},
        {"2026-12", std::nullopt},
        {"2026-12-14T09:00:00Z", std::nullopt},
        {"2026-12-14-1", std::nullopt},
        {"2026-13-40", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, date] : cases)
        EXPECT_EQ(TodayRules::parseServiceDay(QString::fromLatin1(text)), date) << text;
}

TEST(TodayRulesTest, TheDateLineNamesTheServiceDayElseToday)
{
    const QDate today(2026, 12, 13);
    VeskTodayPayload payload;
    payload.date = QStringLiteral("2026-12-14");
    EXPECT_EQ(TodayRules::dateLine(payload, today), QLocale().toString(QDate(2026, 12, 14), QLocale::LongFormat));
    payload.date = QStringLiteral("2026-12");
    EXPECT_EQ(TodayRules::dateLine(payload, today), QLocale().toString(today, QLocale::LongFormat));
    EXPECT_EQ(TodayRules::dateLine(std::nullopt, today), QLocale().toString(today, QLocale::LongFormat));
}

}  // namespace

}  // namespace vesk::test
