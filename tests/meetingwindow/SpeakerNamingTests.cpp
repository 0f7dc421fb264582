// Naming a remote speaker in the meeting window: the naming row's controls and contact menu, and a speaker who
// holds thousands of rows.
#include "FileTraffic.h"
#include "MeetingWindowFixture.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/SpeakerNamingControls.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace vesk;
using test::MeetingWindowTest;

namespace {

constexpr int namingMeetingLines = 3000;
constexpr qint64 namedSpeaker = 1;

// The user and three remote speakers taking turns, so that each remote speaker holds a quarter of the lines, spread
// over the whole meeting.
QList<TranscriptSegment> meetingOfTurns(int lines)
{
    QList<TranscriptSegment> segments;
    for (int i = 0; i < lines; ++i) {
        const qint64 speaker = i % 4;
        segments.append(test::segment(speaker == 0 ? QStringLiteral("Me") : QStringLiteral("Speaker %1").arg(speaker),
                                      QStringLiteral("Line %1, on the budget and the plan for the quarter").arg(i),
                                      i * 4.0, speaker == 0 ? std::nullopt : std::optional<qint64>(speaker)));
    }
    return segments;
}

// The meeting of `segments` kept in the history alone (no files of its own), as a meeting synced and left.
MeetingHistoryEntry keptInTheHistory(const QList<TranscriptSegment>& segments)
{
    MeetingHistoryEntry entry;
    entry.id = MeetingID::create();
    entry.title = QStringLiteral("Planning");
    // Recent: the history keeps 30 days.
    entry.startedAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    entry.updatedAt = entry.startedAt;
    entry.durationSeconds = double(segments.size()) * 4;
    EXPECT_TRUE(MeetingHistoryStore::writeSegments(PersistedTranscriptSegment::fromSegments(segments), entry.id));
    EXPECT_TRUE(MeetingHistoryStore::mergeEntry(entry));
    return entry;
}

// The changed-row notices the list model gives while this lives.
struct ChangeNotices {
    explicit ChangeNotices(const QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& a, const QModelIndex& b) { spans.append({a.row(), b.row()}); });
    }
    QObject context;
    QList<QPair<int, int>> spans;
};

}  // namespace

class SpeakerNamingTest : public MeetingWindowTest {
protected:
    // The rows whose rectangle lies within the viewport widened by `reach` viewport heights above and below.
    QList<int> rowsWithin(int reach) const
    {
        const int height = list().viewport()->height();
        const QRect area(0, -reach * height, list().viewport()->width(), (2 * reach + 1) * height);
        QList<int> rows;
        for (int row = 0; row < list().transcriptModel().rowCount(); ++row)
            if (list().visualRect(list().transcriptModel().index(row)).intersects(area))
                rows.append(row);
        return rows;
    }
    QList<int> rowsInView() const { return rowsWithin(0); }
    QList<int> rowsWithControls() const
    {
        QList<int> rows;
        for (int row = 0; row < list().transcriptModel().rowCount(); ++row)
            if (list().namingControls(row))
                rows.append(row);
        return rows;
    }
    // Where the row at the top of the view stands.
    std::pair<int, int> topRow() const
    {
        const QModelIndex index = list().indexAt(QPoint(list().viewport()->width() / 2, 0));
        return {index.row(), list().visualRect(index).top()};
    }
    int firstRowInViewOf(qint64 speaker) const
    {
        for (int row : rowsInView()) {
            const QRect rect = list().visualRect(list().transcriptModel().index(row));
            if (rect.top() >= 0 && rect.bottom() < list().viewport()->height()
                && list().transcriptModel().segments()[row].themSpeakerIndex == speaker)
                return row;
        }
        return -1;
    }
    // Every naming row in view has its controls; only rows near the view have any.
    void expectControlsOnlyNearTheView(const char* when) const
    {
        SCOPED_TRACE(when);
        const QList<int> near = rowsWithin(TranscriptListView::namingReach);
        for (int row : rowsWithControls()) {
            EXPECT_TRUE(near.contains(row)) << "row " << row << " far from the view has naming controls";
        }
        for (int row : rowsInView()) {
            if (list().transcriptModel().isNamingRow(row)) {
                EXPECT_NE(list().namingControls(row), nullptr) << "naming row " << row << " in view without controls";
            }
        }
    }
    QStringList labelsInView() const
    {
        QStringList labels;
        for (int row : rowsInView())
            if (list().transcriptModel().segments()[row].themSpeakerIndex == namedSpeaker)
                labels.append(list().transcriptModel().index(row).data(TranscriptListModel::speakerLabelRole).toString());
        return labels;
    }
    // Scrolls to the middle of the list on screen and names the speaker there through the naming row, then
    // renames it and back at once.
    void nameASpeakerOfThousandsOfRows()
    {
        list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum() / 2);
        test::settle();

        const std::pair<int, int> top = topRow();
        const int tapped = firstRowInViewOf(namedSpeaker);
        ASSERT_GE(tapped, 0);
        clickBubble(tapped);
        ASSERT_EQ(session->namingEdit().editingThemSpeakerIndex(), namedSpeaker);
        EXPECT_EQ(topRow(), top) << "the naming rows moved the rows in view";
        expectControlsOnlyNearTheView("the naming opened");
        EXPECT_LT(rowsWithControls().size(), namingMeetingLines / 8);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(list().namingControls(tapped)->isAncestorOf(field));

        // Scrolled far up and back: the rows coming into view show the naming row, those left behind drop theirs.
        list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum() / 5);
        test::settle();
        expectControlsOnlyNearTheView("scrolled up");
        list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum() / 2);
        test::settle();
        const std::pair<int, int> topWhileNaming = topRow();
        expectControlsOnlyNearTheView("scrolled back");

        auto* controls = qobject_cast<SpeakerNamingControls*>(list().namingControls(firstRowInViewOf(namedSpeaker)));
        ASSERT_NE(controls, nullptr);
        controls->nameField()->selectAll();
        QTest::keyClicks(controls->nameField(), "Yan");
        for (int row : rowsWithControls()) {
            EXPECT_EQ(list().namingControls(row)->findChild<QLineEdit*>("speakerNameField")->text(), "Yan");
        }

        ChangeNotices notices(list().transcriptModel());
        QTest::keyClick(controls->nameField(), Qt::Key_Return);
        // At once, before the event loop runs again.
        EXPECT_FALSE(session->namingEdit().editingThemSpeakerIndex().has_value());
        EXPECT_EQ(labelsInView(), QStringList(labelsInView().size(), QStringLiteral("Yan")));
        EXPECT_FALSE(labelsInView().isEmpty());
        EXPECT_LE(notices.spans.size(), TranscriptListModel::mostChangeNotices) << "a notice per row";
        EXPECT_TRUE(rowsWithControls().isEmpty());
        EXPECT_EQ(topRow(), topWhileNaming) << "closing the naming rows moved the rows in view";
        test::settle();
        EXPECT_EQ(topRow(), topWhileNaming);

        // Renamed and renamed back at once: the rows end with the last name.
        renameThroughTheRow(firstRowInViewOf(namedSpeaker), QStringLiteral("Zed"));
        renameThroughTheRow(firstRowInViewOf(namedSpeaker), QStringLiteral("Speaker 1"));
        renameThroughTheRow(firstRowInViewOf(namedSpeaker), QStringLiteral("Zed"));
        test::settle();
        EXPECT_EQ(labelsInView(), QStringList(labelsInView().size(), QStringLiteral("Zed")));
        for (const TranscriptSegment& row : list().transcriptModel().segments()) {
            if (row.themSpeakerIndex == namedSpeaker) {
                EXPECT_EQ(row.speakerLabel, "Zed");
            }
        }
    }
    // The Done button of the naming row shown; null without one.
    QPushButton* doneButton() const
    {
        const auto* row = shownPage()->findChild<QWidget*>("namingRow");
        for (QPushButton* button : row ? row->findChildren<QPushButton*>() : QList<QPushButton*>())
            if (button->text() == "Done")
                return button;
        return nullptr;
    }
    void renameThroughTheRow(int row, const QString& name)
    {
        clickBubble(row);
        ASSERT_EQ(session->namingEdit().editingThemSpeakerIndex(), namedSpeaker);
        auto* controls = qobject_cast<SpeakerNamingControls*>(list().namingControls(row));
        ASSERT_NE(controls, nullptr);
        controls->nameField()->selectAll();
        QTest::keyClicks(controls->nameField(), name);
        QTest::keyClick(controls->nameField(), Qt::Key_Return);
    }
};

// A speaker holding a quarter of 3,000 lines, named with the list scrolled into its middle: the controls are made
// for the rows near the view only and follow the view as it scrolls; the rename reaches the list in a few notices
// and the rows in view at once; the row at the top of the view stays put throughout. Whether the meeting is the
// one on the session or one opened from the history.
TEST_F(SpeakerNamingTest, ASpeakerOfThousandsOfRowsIsNamedThroughTheRowsNearTheView)
{
    TranscriptionSession& s = create();
    s.transcript().setSegments(meetingOfTurns(namingMeetingLines));
    s.themSpeakerRegistry().registerThemSpeakerIDs(s.transcript().segments());
    s.transcript().relabel(true);
    window();
    ASSERT_TRUE(showActiveWindow());
    ASSERT_EQ(list().transcriptModel().rowCount(), namingMeetingLines);
    nameASpeakerOfThousandsOfRows();
}

TEST_F(SpeakerNamingTest, ASpeakerOfThousandsOfRowsInAMeetingOpenedFromTheHistoryIsNamedThroughTheRowsNearTheView)
{
    TranscriptionSession& s = create();
    window();
    ASSERT_TRUE(showActiveWindow());
    const MeetingHistoryEntry entry = keptInTheHistory(meetingOfTurns(namingMeetingLines));
    s.openHistoryMeeting(entry);
    ASSERT_EQ(s.viewingHistoryMeetingID(), entry.id);
    ASSERT_TRUE(test::waitUntil(
        [&] { return list().transcriptModel().rowCount() == namingMeetingLines && !list().isOpening(); },
        std::chrono::seconds(60)));
    test::settle();
    nameASpeakerOfThousandsOfRows();
    // Each rename was saved at once: the history holds the last name.
    for (const PersistedTranscriptSegment& line : MeetingHistoryStore::readSegments(entry.id)) {
        if (line.themSpeakerIndex == namedSpeaker) {
            ASSERT_EQ(line.speakerLabel, "Zed");
        }
    }
}

// The contact menu shows the contact the speaker is linked to: right after the choice, and when the speaker is named
// again after "Done".
TEST_F(SpeakerNamingTest, TheContactMenuShowsTheLinkedContactAlsoAfterDone)
{
    TranscriptionSession& s = create();
    s.transcript().setSegments({test::segment("Them", "one", 0, 1), test::segment("Them", "two", 10, 2),
                                test::segment("Me", "mine", 15), test::segment("Them", "three", 20, 2)});
    s.themSpeakerRegistry().registerThemSpeakerIDs(s.transcript().segments());
    s.transcript().relabel(true);
    window();
    showWindow();
    s.taskDraft().setClients({{"c1", "Acme Corp", QString("hi@acme.test")}, {"c2", "Zeta", QString("")}});
    const QString acme = QStringLiteral("Acme Corp \u00b7 hi@acme.test");
    const auto menus = [this] { return shown<QComboBox>("contactMenu"); };

    clickBubble(1);
    ASSERT_EQ(menus().size(), 2);
    EXPECT_EQ(menus()[0]->currentText(), SpeakerNamingControls::customNameTitle);
    menus()[0]->setCurrentIndex(1);
    emit menus()[0]->activated(1);
    test::settle();
    for (QComboBox* menu : menus()) {
        EXPECT_EQ(menu->currentText(), acme) << "right after the choice";
    }
    QPushButton* done = doneButton();
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    test::settle();
    ASSERT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
    EXPECT_EQ(s.transcript().segments()[3].speakerLabel, "Acme Corp");

    clickBubble(3);
    ASSERT_EQ(s.namingEdit().editingThemSpeakerIndex(), 2);
    ASSERT_EQ(menus().size(), 2);
    for (QComboBox* menu : menus()) {
        EXPECT_EQ(menu->currentText(), acme) << "named again after Done";
    }
    // Another speaker, not linked, reads "Custom name".
    clickBubble(0);
    ASSERT_EQ(s.namingEdit().editingThemSpeakerIndex(), 1);
    ASSERT_EQ(menus().size(), 1);
    EXPECT_EQ(menus()[0]->currentText(), SpeakerNamingControls::customNameTitle);
}

// A contact chosen from the naming row's menu is given to the speaker and saved at once; Done after it saves
// nothing more: the history's lines are written once, with the contact's name.
TEST_F(SpeakerNamingTest, AContactChosenThenDoneSavesOnce)
{
    TranscriptionSession& s = create();
    window();
    showWindow();
    s.taskDraft().setClients({{"c1", "Acme Corp", QString("hi@acme.test")}});
    const MeetingHistoryEntry entry =
        keptInTheHistory({test::segment("Them", "one", 0, 1), test::segment("Them", "two", 10, 2),
                          test::segment("Me", "mine", 15), test::segment("Them", "three", 20, 2)});
    s.openHistoryMeeting(entry);
    ASSERT_EQ(s.viewingHistoryMeetingID(), entry.id);
    ASSERT_TRUE(test::waitUntil([&] { return list().transcriptModel().rowCount() == 4 && !list().isOpening(); }));
    test::settle();
    const QString linesWritten = MeetingHistoryStore::folder().value().section(QLatin1Char('/'), -1)
                                 + QLatin1Char('/') + entry.id + QStringLiteral("-segments.jsonl");

    test::FileTraffic traffic({MeetingHistoryStore::folder().value()});
    clickBubble(1);
    ASSERT_EQ(s.namingEdit().editingThemSpeakerIndex(), 2);
    auto* menu = shownPage()->findChild<QComboBox*>("contactMenu");
    ASSERT_NE(menu, nullptr);
    menu->setCurrentIndex(1);
    emit menu->activated(1);
    test::settle();
    EXPECT_EQ(traffic.writes().count(linesWritten), 1) << "the choice was not saved at once";
    QPushButton* done = doneButton();
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    test::settle();
    ASSERT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
    EXPECT_EQ(traffic.writes().count(linesWritten), 1) << traffic.writes().join(", ").toStdString();
    const QList<PersistedTranscriptSegment> saved = MeetingHistoryStore::readSegments(entry.id);
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved[1].speakerLabel, "Acme Corp");
    EXPECT_EQ(saved[3].speakerLabel, "Acme Corp");
}
