#include "Artefacts.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "WidgetFit.h"
#include "companion/MeetingPrepReadinessSource.h"
#include "companion/views/ToastNotificationController.h"
#include "companion/views/ToastNotificationView.h"
#include "core/AppNotificationCenter.h"
#include "widgets/FloatingPanel.h"
#include "platform/MeetingReminderCategory.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// Sheets by event key, and every key asked for.
class ScriptedReadiness final : public MeetingPrepReadinessSource {
public:
    std::optional<int> readiness(const QString& eventKey) const override
    {
        asked << eventKey;
        const auto found = sheets.constFind(eventKey);
        return found == sheets.constEnd() ? std::nullopt : std::optional<int>(*found);
    }
    QHash<QString, int> sheets;
    mutable QStringList asked;
};

// The reminder notifications the application notification centre posts, as "<name> <user info>".
class PostedActions : public QObject {
public:
    PostedActions()
    {
        AppNotificationCenter& center = AppNotificationCenter::shared();
        connect(&center, &AppNotificationCenter::veskStartRecordingFromNotification, this,
                [this](const std::optional<QVariantMap>& info) { record("start", info); });
        connect(&center, &AppNotificationCenter::veskOpenMeetingPrep, this,
                [this](const std::optional<QVariantMap>& info) { record("prep", info); });
    }
    QStringList posted;
    QList<QVariantMap> infos;

private:
    void record(const char* name, const std::optional<QVariantMap>& info)
    {
        posted << QString::fromLatin1(name);
        infos << info.value_or(QVariantMap());
    }
};

class ToastTest : public ::testing::Test {
protected:
    void show(const QString& title = "Meeting in 1 min", int readiness = 0)
    {
        toast.show(title, "Budget review \u00B7 No prep yet", "Budget review", "2026-12-12T10:00:00Z",
                   "2026-12-12T10:00:00Z|Budget review", readiness);
    }
    QString shownTitle() const { return toast.view()->titleLabel()->text(); }

    test::FakeClock clock;
    ToastNotificationController toast;
    PostedActions actions;
};

const QVariantMap expectedInfo{{"meetingTitle", "Budget review"},
                               {"meetingStart", "2026-12-12T10:00:00Z"},
                               {"eventKey", "2026-12-12T10:00:00Z|Budget review"}};

}  // namespace

TEST_F(ToastTest, TheSecondButtonSaysAddPrepWithoutASheetAndOpenPrepWithOne)
{
    const std::pair<int, const char*> rows[] = {{0, "Add Prep"}, {1, "Open Prep"}, {2, "Open Prep"}};
    for (const auto& [readiness, label] : rows) {
        show("Meeting in 1 min", readiness);
        ASSERT_TRUE(toast.view()->primaryButton());
        ASSERT_TRUE(toast.view()->secondaryButton());
        EXPECT_EQ(toast.view()->primaryButton()->text(), "Start Recording") << readiness;
        EXPECT_EQ(toast.view()->secondaryButton()->text(), label) << readiness;
        EXPECT_EQ(toast.view()->closeButton()->toolTip(), "Dismiss");
        EXPECT_EQ(toast.view()->bodyLabel()->text(), "Budget review \u00B7 No prep yet");
    }
}

// The toast as it comes: each text has the room it needs, none drawn over another.
TEST_F(ToastTest, TheToastFitsItsTexts)
{
    show();
    test::settle();
    ASSERT_TRUE(toast.view()->isVisible());
    const QStringList faults = test::widgetsThatDoNotFit(*toast.view());
    EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
    test::saveArtefact(*toast.view(), QStringLiteral("walk"), QStringLiteral("reminder-toast"));
}

TEST_F(ToastTest, EachButtonPostsItsNotificationWithTheThreeKeysAndHidesTheToast)
{
    struct Row {
        const char* what;
        int readiness;
        std::function<void(ToastNotificationView&)> click;
        QStringList posted;
    };
    const Row rows[] = {
        {"Start Recording", 0, [](ToastNotificationView& v) { v.primaryButton()->click(); }, {"start"}},
        {"Add Prep", 0, [](ToastNotificationView& v) { v.secondaryButton()->click(); }, {"prep"}},
        {"Open Prep", 2, [](ToastNotificationView& v) { v.secondaryButton()->click(); }, {"prep"}},
        {"close", 1, [](ToastNotificationView& v) { v.closeButton()->click(); }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        actions.posted.clear();
        actions.infos.clear();
        show("Meeting in 1 min", row.readiness);
        ASSERT_TRUE(toast.isShown());
        row.click(*toast.view());
        EXPECT_FALSE(toast.isShown());
        EXPECT_EQ(actions.posted, row.posted);
        for (const QVariantMap& info : actions.infos)
            EXPECT_TRUE(info == expectedInfo);
        // Dismissed at once: nothing waits to fade it later.
        clock.advance(20s);
        EXPECT_FALSE(toast.isShown());
    }
}

TEST_F(ToastTest, ALoneToastFadesOutAfterTwelveSecondsAndIsHiddenWhenTheFadeEnds)
{
    show();
    EXPECT_TRUE(toast.isShown());
    clock.advance(11900ms);
    EXPECT_TRUE(toast.isShown());
    EXPECT_FALSE(toast.isFadingOut());
    clock.advance(100ms);
    EXPECT_TRUE(toast.isFadingOut());
    EXPECT_TRUE(toast.isShown());
    clock.advance(170ms);
    EXPECT_TRUE(toast.isShown());
    clock.advance(10ms);
    EXPECT_FALSE(toast.isShown());
    EXPECT_FALSE(toast.isFadingOut());
    EXPECT_TRUE(actions.posted.isEmpty());
}

TEST_F(ToastTest, ASecondToastReplacesTheFirstAndHasItsOwnTwelveSeconds)
{
    show("Meeting in 2 min");
    clock.advance(10s);
    show("Meeting in 1 min");
    EXPECT_EQ(shownTitle(), "Meeting in 1 min");
    clock.advance(11900ms);
    EXPECT_TRUE(toast.isShown());
    EXPECT_FALSE(toast.isFadingOut());
    clock.advance(100ms + ToastNotificationController::fadeOutDuration);
    EXPECT_FALSE(toast.isShown());
}

// The fade of the toast before must not hide the one shown during it.
TEST_F(ToastTest, AToastShownDuringTheFadeOfTheLastStaysForItsOwnTime)
{
    show("Meeting in 2 min");
    clock.advance(12s + 100ms);
    ASSERT_TRUE(toast.isFadingOut());
    show("Meeting in 1 min");
    EXPECT_FALSE(toast.isFadingOut());
    clock.advance(ToastNotificationController::fadeOutDuration);
    EXPECT_TRUE(toast.isShown()) << "the old fade's end hid the new toast";
    EXPECT_EQ(shownTitle(), "Meeting in 1 min");
    clock.advance(11s);
    EXPECT_TRUE(toast.isShown());
    clock.advance(1s + ToastNotificationController::fadeOutDuration);
    EXPECT_FALSE(toast.isShown());
}

TEST_F(ToastTest, ADeliveredReminderFallsBackOnItsTextsForMissingValues)
{
    ScriptedReadiness readiness;
    readiness.sheets.insert("S|Budget review", 2);
    readiness.sheets.insert("given key", 1);
    toast.setReadinessSource(readiness);
    struct Row {
        const char* what;
        QVariantMap info;
        QString askedKey;
        QString prepLabel;
        QVariantMap posted;
    };
    const Row rows[] = {
        {"no event key: start, bar, trimmed title", {{"meetingTitle", "  Budget review\n"}, {"meetingStart", "S"}},
         "S|Budget review", "Open Prep",
         {{"meetingTitle", "  Budget review\n"}, {"meetingStart", "S"}, {"eventKey", "S|Budget review"}}},
        {"an empty event key is taken as it is", {{"meetingTitle", "T"}, {"meetingStart", "S"}, {"eventKey", ""}},
         "", "Add Prep", {{"meetingTitle", "T"}, {"meetingStart", "S"}, {"eventKey", ""}}},
        {"no title and a start that is no text: the body and an empty start",
         {{"meetingStart", 42}, {"eventKey", "given key"}}, "given key", "Open Prep",
         {{"meetingTitle", "Body line"}, {"meetingStart", ""}, {"eventKey", "given key"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        readiness.asked.clear();
        actions.infos.clear();
        NotificationRequest reminder;
        reminder.category = QString::fromLatin1(MeetingReminderCategory::identifier);
        reminder.title = "Meeting in 1 min";
        reminder.body = "Body line";
        reminder.userInfo = row.info;
        toast.showMeetingReminder(reminder);
        EXPECT_EQ(readiness.asked, QStringList{row.askedKey});
        EXPECT_EQ(shownTitle(), "Meeting in 1 min");
        EXPECT_EQ(toast.view()->bodyLabel()->text(), "Body line");
        EXPECT_EQ(toast.view()->secondaryButton()->text(), row.prepLabel);
        toast.view()->primaryButton()->click();
        ASSERT_EQ(actions.infos.size(), 1);
        EXPECT_TRUE(actions.infos.constFirst() == row.posted);
    }
}

TEST_F(ToastTest, ALongBodyIsCutToThreeLines)
{
    toast.show("Meeting in 1 min", "one\ntwo\nthree\nfour\nfive", "T", "S", "K", 0);
    const QStringList lines = toast.view()->shownBodyText().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    EXPECT_TRUE(lines[2].startsWith("three")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QChar(0x2026))) << "the cut is not shown";
    // Three lines stay as they are.
    toast.show("Meeting in 1 min", "one\ntwo\nthree", "T", "S", "K", 0);
    EXPECT_EQ(toast.view()->shownBodyText(), "one\ntwo\nthree");
}

TEST_F(ToastTest, TheProgramIconOrAStarInItsPlace)
{
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon());
    show();
    EXPECT_FALSE(toast.view()->showsApplicationIcon());
    QPixmap icon(32, 32);
    icon.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(icon));
    show();
    EXPECT_TRUE(toast.view()->showsApplicationIcon());
    QApplication::setWindowIcon(before);
}

TEST_F(ToastTest, TheToastSitsFourteenInsideTheTopRightOfThePrimaryScreen)
{
    show();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = toast.panel()->geometry();
    EXPECT_EQ(frame.width(), ToastNotificationView::cardWidth);
    EXPECT_EQ(frame.right(), available.right() - 14);
    EXPECT_EQ(frame.top(), available.top() + 14);
}

namespace {

// Shows a toast on the screens the offscreen platform was given and prints the panel's frame and the primary
// screen's area.
[[maybe_unused]] const bool placementRole = test::registerChildRole("toast-placement", [] {
    ToastNotificationController toast;
    toast.show("Meeting in 1 min", "Budget review \u00B7 No prep yet", "Budget review", "S", "K", 0);
    const QRect frame = toast.panel()->geometry();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QTextStream(stdout) << QGuiApplication::screens().size() << ' ' << available.x() << ' ' << available.y() << ' '
                        << available.width() << ' ' << available.height() << ' ' << frame.x() << ' ' << frame.y()
                        << ' ' << frame.width() << Qt::endl;
    return 0;
});

struct Placement {
    int screens = 0;
    QRect available;
    QPoint origin;
    int width = 0;
};

std::optional<Placement> placementOn(const QString& screensJson, QString& failure)
{
    QTemporaryDir folder;
    const QString configPath = folder.filePath("screens.json");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(screensJson.toUtf8()) < 0) {
        failure = "cannot write the screen configuration";
        return std::nullopt;
    }
    config.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VESK_TEST_ROLE", "toast-placement");
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + configPath);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(120'000) || child.exitCode() != 0) {
        failure = "the child failed: " + QString::fromUtf8(child.readAllStandardError());
        return std::nullopt;
    }
    const QStringList values = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(' ');
    if (values.size() != 8) {
        failure = "unexpected output: " + values.join(' ');
        return std::nullopt;
    }
    Placement placement;
    placement.screens = values[0].toInt();
    placement.available = QRect(values[1].toInt(), values[2].toInt(), values[3].toInt(), values[4].toInt());
    placement.origin = QPoint(values[5].toInt(), values[6].toInt());
    placement.width = values[7].toInt();
    return placement;
}

QString screen(const char* name, int x, int y, int width, int height)
{
    return QString(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5, "logicalDpi": 96,)"
                   R"( "logicalBaseDpi": 96, "dpr": 1})")
        .arg(QLatin1String(name))
        .arg(x)
        .arg(y)
        .arg(width)
        .arg(height);
}

}  // namespace

TEST(ToastPlacement, OnOneScreenAndOnTheFirstOfTwo)
{
    struct Row {
        const char* what;
        QString screens;
        int count;
        QPoint origin;
    };
    const Row rows[] = {
        {"one screen", "[" + screen("main", 0, 0, 1440, 875) + "]", 1, {1106, 14}},
        // The offscreen platform adds its screens in the order of their names and the first becomes the primary:
        // here the one right of the other, so the toast goes to its corner, not to the left screen's.
        {"two screens", "[" + screen("main", 1920, 0, 1440, 875) + ", " + screen("side", 0, 0, 1920, 1080) + "]", 2,
         {1920 + 1106, 14}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QString failure;
        const auto placement = placementOn(R"({"screens": )" + row.screens + "}", failure);
        ASSERT_TRUE(placement) << failure.toStdString();
        EXPECT_EQ(placement->screens, row.count);
        EXPECT_EQ(placement->width, 320);
        EXPECT_EQ(placement->origin, row.origin);
    }
}
