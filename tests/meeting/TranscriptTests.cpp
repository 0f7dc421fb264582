// The transcript on its own: the commit's cleaning, dating and order, the echo test and its suppression during a
// pass, the saved-audio start that keeps a pass's text apart from text whose audio is gone, restoring a snapshot,
// and the segment file that recovery reads.
#include "EventLoop.h"
#include "TestHome.h"
#include "UnspacedMeetingText.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/history/MeetingHistoryEntry.h"
#include "meeting/base/MeetingID.h"
#include "meeting/history/ResumableLinesDigest.h"
#include "meeting/transcript/Transcript.h"
#include "meeting/transcript/TranscriptRevisions.h"
#include "meetingwindow/TranscriptListModel.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/speakers/SpeakerNumbering.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QString remoteWords = QStringLiteral("can you send the quarterly budget report to finance by friday");

class TranscriptTest : public ::testing::Test {
protected:
    QStringList labelsAndTexts() const
    {
        QStringList result;
        for (const TranscriptSegment& segment : transcript.segments())
            result.append(segment.speakerLabel + QStringLiteral(": ") + segment.text);
        return result;
    }
    void commitMe(const QString& text, const QDateTime& date, bool remoteAudioHeard = false,
                  std::optional<qint64> endSample = std::nullopt)
    {
        transcript.commit(text, ThemSpeakerRegistry::meLabel, date, std::nullopt, 1, endSample, remoteAudioHeard);
    }
    void commitThem(const QString& text, const QDateTime& date, std::optional<qint64> endSample = std::nullopt)
    {
        transcript.commit(text, ThemSpeakerRegistry::themLabel, date, 9001, std::nullopt, endSample, false);
    }

    test::TestHome home;
    std::shared_ptr<SpeakerNumbering> numbering = std::make_shared<SpeakerNumbering>();
    ThemSpeakerRegistry themSpeakers{ThemSpeakerRegistry::themLabel, numbering};
    ThemSpeakerRegistry meSpeakers{ThemSpeakerRegistry::meLabel, numbering};
    std::optional<TranscriptPersistence> files;
    Transcript transcript{meSpeakers, themSpeakers, files};
    const QDateTime at = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
};

TEST_F(TranscriptTest, TheCommitCleansBeforeCorrectingAndDatesPiecesApart)
{
    commitMe(QStringLiteral("typing"), at);
    EXPECT_TRUE(transcript.segments().isEmpty());
    commitMe(QStringLiteral("First point"), at);
    commitThem(QStringLiteral("Second point"), at);
    ASSERT_EQ(transcript.segments().size(), 2);
    // The noise piece took no order: the first kept piece is 1 ms after its stamp, the next 2 ms.
    EXPECT_EQ(transcript.segments()[0].date, at.addMSecs(1));
    EXPECT_EQ(transcript.segments()[1].date, at.addMSecs(2));
    EXPECT_EQ(labelsAndTexts(), (QStringList{"Me: First point", "Them: Second point"}));
}

TEST_F(TranscriptTest, EchoOfRemoteSpeechIsLeftToTheStripWhileAPassSuppressesIt)
{
    const struct {
        bool suppressed;
        qsizetype kept;
    } cases[] = {{false, 1}, {true, 2}};
    for (const auto& c : cases) {
        transcript.clear();
        transcript.setPerSegmentEchoSuppressed(c.suppressed);
        commitThem(remoteWords, at.addSecs(-5));
        commitMe(remoteWords, at, true);
        EXPECT_EQ(transcript.segments().size(), c.kept) << c.suppressed;
    }
    // The strip at the end of the pass drops the microphone's copy all the same.
    transcript.stripEcho();
    EXPECT_EQ(labelsAndTexts(), QStringList{"Them: " + remoteWords});
}

// Chinese and Japanese as the recogniser writes them: the microphone's copy of the other side is dropped, a partial
// copy keeps the speaker's own words without a blank put between them, and a line that shares a few words stays.
TEST_F(TranscriptTest, EchoInTextWithoutSpacesIsCaughtByTheCommit)
{
    // The commit's noise filter takes a closing full stop off every piece, on both sides.
    const auto cleaned = [](const QString& text) { return DictationTextCleanup::filterTranscriptNoise(text); };
    for (const test::UnspacedMeeting& m : test::unspacedMeetings) {
        const QString remote = "Them: " + cleaned(m.remote);
        const struct {
            QString spoken;
            QStringList expected;
        } cases[] = {
            {m.exactEcho, {remote}},
            {m.partialEcho, {remote, "Me: " + cleaned(m.ownWords)}},
            {m.sharingFewWords, {remote, "Me: " + cleaned(m.sharingFewWords)}},
        };
        for (const auto& c : cases) {
            transcript.clear();
            commitThem(m.remote, at.addSecs(-5));
            commitMe(c.spoken, at, true);
            EXPECT_EQ(labelsAndTexts(), c.expected) << m.language;
        }
    }
}

TEST_F(TranscriptTest, TextOfThePassIsDatedFromTheSavedAudioStartAndNeverMergesWithTextWhoseAudioIsGone)
{
    commitMe(QStringLiteral("before the pause"), at);
    // New files begin while the old line is at the same moment: the start moves past it.
    transcript.startSavedAudioAfterText(at);
    ASSERT_TRUE(transcript.savedAudioStartedAt().has_value());
    const QDateTime filesBegan = *transcript.savedAudioStartedAt();
    EXPECT_GT(filesBegan, transcript.segments()[0].date);

    // A recogniser that stamps its text early (one speaker, within the merge gap) still lands after the start
    // and stays a line of its own.
    commitMe(QStringLiteral("after the pause"), at.addSecs(-2));
    EXPECT_EQ(labelsAndTexts(), (QStringList{"Me: before the pause", "Me: after the pause"}));
    EXPECT_EQ(transcript.segments()[1].date, filesBegan);

    // A pass over the files takes away only their text and hands back what stood.
    const QList<TranscriptSegment> snapshot = transcript.keepTextBeforeSavedAudio();
    EXPECT_EQ(snapshot.size(), 2);
    EXPECT_EQ(labelsAndTexts(), QStringList{"Me: before the pause"});
}

TEST_F(TranscriptTest, ARestoredSnapshotKeepsItsPlaceBeforeLaterPieces)
{
    commitMe(QStringLiteral("one"), at);
    commitThem(QStringLiteral("two"), at);
    const QList<TranscriptSegment> snapshot = transcript.segments();
    transcript.keepTextBeforeSavedAudio();  // no saved-audio start: everything goes, the order restarts
    EXPECT_TRUE(transcript.isEmpty());
    transcript.restore(snapshot);
    commitMe(QStringLiteral("three"), at);
    // Dated after the snapshot's two pieces, not at +1 ms among them.
    ASSERT_EQ(transcript.segments().size(), 3);
    EXPECT_EQ(transcript.segments()[2].date, at.addMSecs(3));
    EXPECT_EQ(transcript.segments()[2].text, QStringLiteral("three"));
}

TEST_F(TranscriptTest, TheSegmentFileHoldsEachPieceAsCommittedUntilItIsRewrittenWithTheTranscript)
{
    files = TranscriptPersistence::create(MeetingID::create());
    ASSERT_TRUE(files.has_value());
    commitMe(QStringLiteral("we start"), at, false, 16000);
    commitMe(QStringLiteral("with the budget"), at.addSecs(3), false, 64000);
    // On screen the two pieces of one speaker are one line; the file keeps both with where their audio ends.
    EXPECT_EQ(transcript.segments().size(), 1);
    QList<PersistedTranscriptSegment> lines = files->loadSegments();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, QStringLiteral("we start"));
    EXPECT_EQ(lines[0].endSample, 16000);
    EXPECT_EQ(lines[1].endSample, 64000);

    transcript.rewriteSegmentFile();
    lines = files->loadSegments();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text, transcript.segments()[0].text);
}

TEST_F(TranscriptTest, PlainTextUsesTheRegistriesLabels)
{
    const auto segment = [this](const QString& label, const QString& text, int seconds,
                                std::optional<qint64> them = {}, std::optional<qint64> me = {}) {
        return TranscriptSegment{{label, text, at.addSecs(seconds), them, me}};
    };
    transcript.setSegments({segment("Me", "hello", 0), segment("Them", "hi there", 1, 2)});
    EXPECT_EQ(transcript.plainText(), "Me: hello\nThem: hi there");

    transcript.setSegments({segment("Me", "hello", 0), segment("Them", "first", 1, 1), segment("Them", "second", 2, 2),
                            segment("Them 2", "no number", 3), segment("Meeting room", "kept", 4),
                            segment("Ada", "local", 5, {}, 1)});
    EXPECT_EQ(transcript.plainText(), "Me: hello\nSpeaker 1: first\nSpeaker 2: second\nThem: no number\n"
                                      "Meeting room: kept\nMe: local");
    transcript.setSegments({});
    EXPECT_EQ(transcript.plainText(), "");
}

TEST_F(TranscriptTest, RelabellingNumbersTheRemoteSpeakersAfterTheLocalOnesAndTellsOnlyOnAChange)
{
    transcript.setSegments({{{QStringLiteral("Them"), QStringLiteral("one"), at, 1, std::nullopt}},
                            {{QStringLiteral("Them"), QStringLiteral("two"), at.addSecs(30), 2, std::nullopt}}});
    QSignalSpy changes(&transcript, &Transcript::segmentsChanged);
    transcript.registerAndRelabelSpeakers();
    EXPECT_EQ(labelsAndTexts(), (QStringList{"Speaker 1: one", "Speaker 2: two"}));
    EXPECT_EQ(changes.size(), 1);
    transcript.relabel(true);
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(TranscriptTest, ARelabelAndAPassTellFromWhichRowTheLinesChanged)
{
    const auto line = [this](const char* text, int seconds, qint64 speaker) {
        return TranscriptSegment{{QStringLiteral("Them"), QString::fromUtf8(text), at.addSecs(seconds), speaker, std::nullopt}};
    };
    transcript.setSegments({line("one", 0, 1), line("two", 30, 1), line("three", 60, 2), line("four", 90, 1)});
    transcript.registerSpeakers();
    transcript.relabel(true);
    // Only the rows from the first one a relabel renames on are compared again; a relabel that renames nothing
    // is no change.
    themSpeakers.setCustomName(2, QStringLiteral("Priya"));
    const quint64 beforeRename = transcript.revision();
    transcript.relabel(true);
    EXPECT_EQ(labelsAndTexts(), (QStringList{"Speaker 1: one", "Speaker 1: two", "Priya: three", "Speaker 1: four"}));
    EXPECT_EQ(transcript.rowsUnchangedSince(beforeRename), 2);
    const quint64 renamedAt = transcript.revision();
    transcript.relabel(true);
    EXPECT_EQ(transcript.rowsUnchangedSince(renamedAt), 4);
    EXPECT_EQ(transcript.rowsUnchangedSince(beforeRename), 2);
    // A pass that begins replaces the text for disk by the standing text, and ending it gives the lines back:
    // either way nothing is told unchanged.
    transcript.beginPassOverSavedAudio({});
    EXPECT_EQ(transcript.rowsUnchangedSince(renamedAt), 0);
    const quint64 passBegun = transcript.revision();
    transcript.endPass();
    EXPECT_EQ(transcript.rowsUnchangedSince(passBegun), 0);
}

TEST_F(TranscriptTest, NoCommitLeavesARowWhoseMergedTextCleansAway)
{
    // "thanks for" with "thanks for watching watching" stitches to a stock phrase the noise filter empties.
    struct Piece {
        double seconds;
        const char* text;
        bool remote = false;
    };
    const struct {
        const char* name;
        QList<Piece> setFromOutside;
        QList<Piece> committed;
        QStringList kept;
    } cases[] = {
        {"the piece joins the row before it", {}, {{0, "thanks for"}, {2, "thanks for watching watching"}}, {}},
        {"the piece takes in the row after it", {}, {{5, "watching watching"}, {3, "thanks for"}}, {}},
        {"between other speakers' rows",
         {},
         {{0, "the budget is due on friday", true}, {1, "thanks for"}, {3, "thanks for watching watching"},
          {30, "see you next week", true}},
         {"Them: the budget is due on friday", "Them: see you next week"}},
        {"the first commit after rows set from outside",
         {{0, "the budget is due on friday", true}, {1, "thanks for"}},
         {{3, "thanks for watching watching"}},
         {"Them: the budget is due on friday"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transcript.clear();
        TranscriptListModel list;
        quint64 shown = transcript.revision();
        const auto show = [&] {
            list.setTranscript(transcript.segments(), QString(), transcript.rowsUnchangedSince(shown));
            shown = transcript.revision();
        };
        QList<TranscriptSegment> rows;
        for (const Piece& piece : c.setFromOutside) {
            TranscriptSegment row;
            row.speakerLabel = piece.remote ? ThemSpeakerRegistry::themLabel : ThemSpeakerRegistry::meLabel;
            row.text = QString::fromUtf8(piece.text);
            row.date = at.addMSecs(qint64(piece.seconds * 1000));
            row.meSpeakerIndex = piece.remote ? std::nullopt : std::optional<qint64>(1);
            row.themSpeakerIndex = piece.remote ? std::optional<qint64>(9001) : std::nullopt;
            rows.append(row);
        }
        transcript.setSegments(rows);
        show();
        for (const Piece& piece : c.committed) {
            SCOPED_TRACE(piece.text);
            const QDateTime date = at.addMSecs(qint64(piece.seconds * 1000));
            if (piece.remote)
                commitThem(QString::fromUtf8(piece.text), date);
            else
                commitMe(QString::fromUtf8(piece.text), date);
            show();
            for (const TranscriptSegment& segment : transcript.segments())
                EXPECT_FALSE(segment.text.trimmed().isEmpty()) << segment.speakerLabel.toStdString();
            // The list holds the transcript's rows (and a placeholder row alone once there are none).
            ASSERT_EQ(list.segments().size(), transcript.segments().size());
            for (qsizetype row = 0; row < list.segments().size(); ++row)
                EXPECT_EQ(list.index(int(row)).data().toString(), transcript.segments()[row].text);
        }
        EXPECT_EQ(labelsAndTexts(), c.kept);
    }
}

TEST(TranscriptRevisionsTest, AReaderComparesTheRowsFromTheFirstOneChangedSinceItLooked)
{
    TranscriptRevisions revisions;
    EXPECT_EQ(revisions.unchangedSince(0, 10), 10);  // nothing changed yet
    revisions.changedFrom(8);                       // revision 1
    revisions.changedFrom(5);                       // revision 2
    revisions.changedFrom(9);                       // revision 3
    struct Case {
        quint64 lookedAt;
        qsizetype rows;
        qsizetype unchanged;
    };
    const Case cases[] = {
        {3, 12, 12},  // the reader is up to date: every row
        {2, 12, 9},   {1, 12, 5}, {0, 12, 5},
        {1, 4, 4},    // never more than the rows there are
        {4, 12, 0},   // a revision not made yet tells nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(revisions.unchangedSince(c.lookedAt, c.rows), c.unchanged) << c.lookedAt << " " << c.rows;
    // A reader that fell so far behind that its revision is forgotten compares every row.
    for (int i = 0; i < 100; ++i)
        revisions.changedFrom(20);
    EXPECT_EQ(revisions.unchangedSince(3, 50), 0);
    EXPECT_EQ(revisions.unchangedSince(revisions.current() - 10, 50), 20);
}

// ---- Committing into a transcript that stands coalesced ----

struct CommittedLine {
    double seconds;
    const char* text;
    std::optional<qint64> them = std::nullopt;  // a remote speaker's number; none for the microphone
    bool labelsOn = true;        // the setting when the line is committed
};

struct MeetingCase {
    const char* name;
    QList<CommittedLine> lines;
};

QList<SegmentFields> fieldsOf(const QList<TranscriptSegment>& segments)
{
    QList<SegmentFields> fields;
    for (const TranscriptSegment& segment : segments)
        fields.append(segment);
    return fields;
}

// A second transcript whose every commit coalesces the whole, as each commit did before: the rows it gives are
// what the live transcript must hold.
class LiveCommitTest : public TranscriptTest {
protected:
    void commitBoth(const CommittedLine& line)
    {
        SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, line.labelsOn);
        const QDateTime date = at.addMSecs(qint64(line.seconds * 1000));
        const QString label = line.them ? QStringLiteral("Speaker %1").arg(*line.them) : ThemSpeakerRegistry::meLabel;
        const std::optional<qint64> me = line.them ? std::nullopt : std::optional<qint64>(1);
        transcript.commit(QString::fromUtf8(line.text), label, date, line.them, me, std::nullopt, false);
        reference.setSegments(reference.segments());  // rows set from outside: the next commit coalesces them all
        reference.commit(QString::fromUtf8(line.text), label, date, line.them, me, std::nullopt, false);
    }

    std::shared_ptr<SpeakerNumbering> referenceNumbering = std::make_shared<SpeakerNumbering>();
    ThemSpeakerRegistry referenceThem{ThemSpeakerRegistry::themLabel, referenceNumbering};
    ThemSpeakerRegistry referenceMe{ThemSpeakerRegistry::meLabel, referenceNumbering};
    Transcript reference{referenceMe, referenceThem, files};
};

TEST_F(LiveCommitTest, EveryCommitLeavesTheRowsAWholeCoalesceGivesAndKeepsTheOthersIdentifiers)
{
    const MeetingCase meetings[] = {
        {"one speaker, inside and beyond the window",
         {{0, "we start with the budget"}, {5, "then the hiring plan"}, {11, "and the offsite"},
          {20, "questions so far"}, {45, "next topic is the release"}, {46, "it slips a week"},
          {200, "that is all for today"}}},
        {"several speakers, dated out of order",
         {{0, "morning everyone", 2}, {3, "morning", std::nullopt}, {6, "shall we begin", 2},
          {30, "the vendor replied", 3}, {25, "before that, one note", 2}, {27, "about the invoice", 2},
          {14, "I sent the draft", std::nullopt}, {40, "good", 3}, {36, "let me add", 3}, {8, "yes", 2}}},
        {"labels off, one speaker a side",
         {{0, "welcome back", std::nullopt, false}, {30, "we left off at the roadmap", std::nullopt, false},
          {50, "right, the roadmap", 2, false}, {80, "the first quarter is full", std::nullopt, false},
          {150, "and the second", std::nullopt, false}, {120, "sorry, one more thing", 2, false}}},
        {"Chinese, several speakers",
         {{0, "大家好，我们开始吧", 2}, {4, "好的，先看预算", std::nullopt}, {9, "预算已经发给财务了", 2},
          {7, "我补充一点", 3}, {20, "下周一之前确认", 3}, {16, "没有问题", std::nullopt},
          {60, "那我们就这样定了", 2}}},
    };
    for (const MeetingCase& meeting : meetings) {
        SCOPED_TRACE(meeting.name);
        transcript.clear();
        reference.clear();
        ResumableLinesDigest digest;
        for (const CommittedLine& line : meeting.lines) {
            SCOPED_TRACE(line.text);
            const QList<TranscriptSegment> before = transcript.segments();
            digest.of(before);
            const qint64 hashedBefore = digest.linesHashed();
            const quint64 revisionBefore = transcript.revision();
            QSignalSpy told(&transcript, &Transcript::segmentsChanged);
            commitBoth(line);
            const QList<TranscriptSegment>& after = transcript.segments();
            EXPECT_EQ(fieldsOf(after), fieldsOf(reference.segments()));
            EXPECT_EQ(told.count(), 1);
            // A row whose content stands as it was kept its identifier.
            for (const TranscriptSegment& old : before) {
                const auto same = std::find_if(after.cbegin(), after.cend(), [&](const TranscriptSegment& row) {
                    return static_cast<const SegmentFields&>(row) == old;
                });
                if (same != after.cend()) {
                    EXPECT_EQ(same->id, old.id) << old.text.toStdString();
                }
            }
            qsizetype firstChanged = 0;
            while (firstChanged < before.size() && firstChanged < after.size()
                   && static_cast<const SegmentFields&>(before[firstChanged]) == after[firstChanged])
                ++firstChanged;
            // The revisions never tell a changed row unchanged, and with them the comparison's digest is the whole
            // lines' and hashed only the rows from the first that changed.
            const qsizetype toldUnchanged = transcript.rowsUnchangedSince(revisionBefore);
            EXPECT_LE(toldUnchanged, firstChanged);
            for (qsizetype i = 0; i < toldUnchanged; ++i)
                EXPECT_EQ(before[i].id, after[i].id) << i;
            EXPECT_EQ(digest.of(after, toldUnchanged),
                      MeetingHistoryEntry::digestOfLines(PersistedTranscriptSegment::fromSegments(after)));
            EXPECT_EQ(digest.linesHashed() - hashedBefore, after.size() - firstChanged);
        }
    }
}

TEST_F(LiveCommitTest, ALineSortedBeforeARowItReachesLendsItsDateAndKeepsTheRowsIdentifier)
{
    commitBoth({100, "the figures are in", 2});
    commitBoth({106, "I have a question", std::nullopt});
    const QUuid joined = transcript.segments().last().id;
    commitBoth({103, "sorry, go on", std::nullopt});
    ASSERT_EQ(fieldsOf(transcript.segments()), fieldsOf(reference.segments()));
    ASSERT_EQ(transcript.segments().size(), 2);
    EXPECT_EQ(transcript.segments().last().id, joined);
    EXPECT_EQ(transcript.segments().last().date, at.addSecs(103).addMSecs(3));
}

TEST_F(LiveCommitTest, AMergeWindowSwitchedMidMeetingCoalescesTheWholeOnce)
{
    for (const double seconds : {0.0, 20.0, 40.0})
        commitBoth({seconds, "a point of its own"});
    ASSERT_EQ(transcript.segments().size(), 3);  // twelve seconds apart or more: a row each
    const QUuid first = transcript.segments().first().id;
    // Labels off with one speaker a side: the window widens and the rows already there merge.
    const quint64 beforeWidening = transcript.revision();
    commitBoth({60, "and one more", std::nullopt, false});
    EXPECT_EQ(fieldsOf(transcript.segments()), fieldsOf(reference.segments()));
    ASSERT_EQ(transcript.segments().size(), 1);
    EXPECT_EQ(transcript.rowsUnchangedSince(beforeWidening), 0);  // coalesced whole
    EXPECT_EQ(transcript.segments().first().id, first);  // the merged row keeps its first segment's identifier
    const quint64 wholeOnce = transcript.revision();
    commitBoth({200, "after a long pause", std::nullopt, false});
    EXPECT_EQ(fieldsOf(transcript.segments()), fieldsOf(reference.segments()));
    ASSERT_EQ(transcript.segments().size(), 2);
    EXPECT_EQ(transcript.rowsUnchangedSince(wholeOnce), 1);  // the new row alone: not coalesced whole again
    EXPECT_EQ(transcript.segments().first().id, first);
}


// A segment file keeps its pieces in the order they were committed, which is not their dates' order: a remote
// chunk is committed after later microphone pieces, a microphone piece after a later remote chunk.
// A piece as a segment file holds it: its seconds after `at`, its text, and whether the remote speaker said it.
struct Piece {
    double seconds;
    QString text;
    bool remote;
};

QList<TranscriptSegment> rowsOf(const QDateTime& at, const QList<Piece>& pieces)
{
    QList<TranscriptSegment> rows;
    for (const Piece& piece : pieces) {
        TranscriptSegment row;
        row.speakerLabel = piece.remote ? QStringLiteral("Speaker 2") : ThemSpeakerRegistry::meLabel;
        row.text = piece.text;
        row.date = at.addMSecs(qint64(piece.seconds * 1000));
        row.themSpeakerIndex = piece.remote ? std::optional<qint64>(2) : std::nullopt;
        row.meSpeakerIndex = piece.remote ? std::nullopt : std::optional<qint64>(1);
        rows.append(row);
    }
    return rows;
}

QList<TranscriptSegment> rowsInCommitOrder(const QDateTime& at, const QString& remoteText)
{
    return rowsOf(at, {
                          {0, QStringLiteral("good morning, shall we start with the numbers"), false},
                          {20, QStringLiteral("yes, the numbers first please"), true},
                          {55, remoteText, true},
                          {45, QStringLiteral("I have them here on my screen"), false},
                          {70, QStringLiteral("the second quarter looks better than we planned"), false},
                          {62, QStringLiteral("and the invoices went out on monday"), true},
                          {80, QStringLiteral("good, then the hiring plan next"), false},
                      });
}

// The same rows, each with the identifier of the row set that it holds first (a committed line's own identifier is
// made by its commit, in each transcript anew).
void expectSameRows(const QList<TranscriptSegment>& rows, const QList<TranscriptSegment>& expected,
                    const QList<TranscriptSegment>& set)
{
    ASSERT_EQ(fieldsOf(rows), fieldsOf(expected));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool fromTheRowsSet = std::any_of(set.cbegin(), set.cend(),
                                                [&](const TranscriptSegment& row) { return row.id == expected[i].id; });
        if (fromTheRowsSet) {
            EXPECT_EQ(rows[i].id, expected[i].id) << i;
        }
    }
}

TEST_F(LiveCommitTest, TheFirstCommitAfterRowsSetInCommitOrderTakesTheirCoalesceWorkedOutBeforehand)
{
    SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, true);
    const QList<TranscriptSegment> rows = rowsInCommitOrder(at, remoteWords);
    const struct {
        QString text;
        double seconds;
        bool remoteAudioHeard;
    } lines[] = {
        // The microphone repeats the remote line of 45 s before, which the rows hold after a row dated earlier.
        {remoteWords, 100, true},
        {QStringLiteral("and after that the offsite"), 101, true},
        {QStringLiteral("and one more thing"), 103, false},
    };
    const auto commit = [&](Transcript& into, const auto& line) {
        into.commit(line.text, ThemSpeakerRegistry::meLabel, at.addMSecs(qint64(line.seconds * 1000)), std::nullopt,
                    1, std::nullopt, line.remoteAudioHeard);
    };
    // The reference coalesces the rows itself at its first line, before their coalesce can have been worked out.
    reference.setSegments(rows);
    QList<QList<TranscriptSegment>> referenceAfter;
    for (const auto& line : lines) {
        commit(reference, line);
        referenceAfter.append(reference.segments());
    }
    // The transcript's first line comes once that coalesce is worked out, as a resumed meeting's first line comes
    // once it is recognised.
    transcript.setSegments(rows);
    ASSERT_TRUE(test::waitUntil([&] { return transcript.isWholeCoalescePrepared(); }))
        << "the coalesce of the rows set was never worked out";
    commit(transcript, lines[0]);
    EXPECT_EQ(transcript.segments(), rows) << "the echo was kept";
    EXPECT_EQ(referenceAfter[0], rows) << "the echo was kept";
    const quint64 beforeLine = transcript.revision();
    QSignalSpy told(&transcript, &Transcript::segmentsChanged);
    commit(transcript, lines[1]);
    // Row for row and identifier for identifier what the reference's whole coalesce gives.
    expectSameRows(transcript.segments(), referenceAfter[1], rows);
    EXPECT_EQ(told.count(), 1);
    // Only the rows from the first the coalesce moved are told as changed: the rows before it stay as they were.
    const qsizetype unchanged = transcript.rowsUnchangedSince(beforeLine);
    EXPECT_GT(unchanged, 0);
    for (qsizetype i = 0; i < unchanged; ++i)
        EXPECT_EQ(transcript.segments()[i], rows[i]) << i;
    // The next line is an ordinary one for both.
    commit(transcript, lines[2]);
    expectSameRows(transcript.segments(), referenceAfter[2], rows);
}

// Microphone pieces recognised late follow, in the segment file, remote lines dated after them, and the remote
// lines follow one another latest first: the first line's echo context, taken while the coalesce worked out
// beforehand is ready, holds every remote line within its reach, in the order they were said.
TEST_F(LiveCommitTest, TheFirstLinesEchoContextHoldsTheRemoteLinesWithinReachWhateverTheirPlaceAmongTheRows)
{
    SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, true);
    const QList<TranscriptSegment> rows = rowsOf(at, {
                                                         {95, QStringLiteral("of this week please"), true},
                                                         {10, QStringLiteral("shall we start"), false},
                                                         {20, QStringLiteral("the numbers first"), false},
                                                         {30, QStringLiteral("then the plan"), false},
                                                         {88, QStringLiteral("by the end"), true},
                                                         {40, QStringLiteral("and the hiring"), false},
                                                         {80, QStringLiteral("we need the numbers"), true},
                                                         {60, QStringLiteral("one more point"), false},
                                                     });
    const QString ownWords = QStringLiteral("yes I will do that today");
    const struct {
        const char* name;
        QString line;
        std::optional<QString> kept;  // what stays of the line; none when it is dropped as an echo
    } cases[] = {
        {"the remote lines repeated whole, then words of its own",
         QStringLiteral("we need the numbers by the end of this week please ") + ownWords, ownWords},
        // Words that run on from one remote line into the next only in the order the lines were said.
        {"a stretch across the remote lines", QStringLiteral("the numbers by the end of this"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto commit = [&](Transcript& into) {
            into.commit(c.line, ThemSpeakerRegistry::meLabel, at.addSecs(100), std::nullopt, 1, std::nullopt, true);
        };
        // The reference looks at every row: its line comes before the coalesce of its rows can be worked out.
        reference.setSegments(rows);
        commit(reference);
        transcript.setSegments(rows);
        ASSERT_TRUE(test::waitUntil([&] { return transcript.isWholeCoalescePrepared(); }))
            << "the coalesce of the rows set was never worked out";
        commit(transcript);
        expectSameRows(transcript.segments(), reference.segments(), rows);
        if (!c.kept) {
            EXPECT_EQ(transcript.segments(), rows) << "the echo was kept";
            continue;
        }
        const auto mine = std::find_if(transcript.segments().cbegin(), transcript.segments().cend(),
                                       [&](const TranscriptSegment& s) { return s.date > at.addSecs(95); });
        ASSERT_NE(mine, transcript.segments().cend()) << "the microphone's line left no row";
        EXPECT_EQ(mine->text, DictationTextCleanup::filterTranscriptNoise(*c.kept));
    }
}

// A rename relabels the rows and leaves every run as it was: the coalesce worked out for the rows takes the new
// labels with them, and the first line, in the turn of the rename, neither coalesces the meeting itself nor shows a
// former label.
TEST_F(LiveCommitTest, ARenameAfterTheRowsWereSetReachesTheirCoalesceWorkedOutBeforehand)
{
    SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, true);
    const QList<TranscriptSegment> rows = rowsInCommitOrder(at, remoteWords);
    for (Transcript* each : {&transcript, &reference}) {
        each->setSegments(rows);
        each->registerAndRelabelSpeakers();
    }
    ASSERT_TRUE(test::waitUntil([&] { return transcript.isWholeCoalescePrepared(); }));
    const QList<TranscriptSegment> before = transcript.segments();
    // The remote speaker is named between the rows being set and the first line.
    themSpeakers.setCustomName(2, QStringLiteral("Dana"));
    referenceThem.setCustomName(2, QStringLiteral("Dana"));
    transcript.relabel(true);
    reference.relabel(true);
    ASSERT_NE(transcript.segments(), before) << "the name changed no label";
    EXPECT_TRUE(transcript.isWholeCoalescePrepared()) << "the rename left the first line no coalesce to take";
    const QDateTime date = at.addSecs(101);
    const quint64 beforeLine = transcript.revision();
    for (Transcript* each : {&transcript, &reference})
        each->commit(QStringLiteral("and after that the offsite"), ThemSpeakerRegistry::meLabel, date, std::nullopt, 1,
                     std::nullopt, false);
    expectSameRows(transcript.segments(), reference.segments(), rows);
    EXPECT_GT(transcript.rowsUnchangedSince(beforeLine), 0) << "the first line coalesced the whole meeting itself";
    // The rows coalesced before the name was given would still carry the speaker's former label.
    qsizetype named = 0;
    for (const TranscriptSegment& segment : transcript.segments()) {
        if (segment.themSpeakerIndex) {
            EXPECT_EQ(segment.speakerLabel, QStringLiteral("Dana"));
            ++named;
        }
    }
    EXPECT_GT(named, 0);
}

// The first commit after the rows were set, once their coalesce can have been worked out, in `transcript` and in
// `reference`, which coalesces the rows itself: the same rows, and only the rows from the first that the coalesce
// moved told as changed, which a commit coalescing the meeting itself never does.
void expectTheCoalesceWorkedOutBeforehandServes(Transcript& transcript, Transcript& reference,
                                                const QList<TranscriptSegment>& rowsSet, const QDateTime& date)
{
    const QString line = QStringLiteral("and after that the offsite");
    ASSERT_TRUE(test::waitUntil([&] { return transcript.isWholeCoalescePrepared(); }))
        << "the first line finds no coalesce worked out for the rows as they stand";
    const quint64 beforeLine = transcript.revision();
    for (Transcript* each : {&transcript, &reference})
        each->commit(line, ThemSpeakerRegistry::meLabel, date, std::nullopt, 1, std::nullopt, true);
    expectSameRows(transcript.segments(), reference.segments(), rowsSet);
    const qsizetype unchanged = transcript.rowsUnchangedSince(beforeLine);
    EXPECT_GT(unchanged, 0) << "the first line coalesced the whole meeting itself";
    for (qsizetype i = 0; i < unchanged; ++i)
        EXPECT_EQ(transcript.segments()[i], rowsSet[i]) << i;
}

// A pass over the saved audio wraps up by setting its rows; its transcript is chosen, or a name given meanwhile
// reaches the text that stood, in a later turn (after the speakers' relabelling): the text for disk changes, the
// rows and their coalesce worked out beforehand do not.
TEST_F(LiveCommitTest, TheTextForDiskChangingLeavesTheCoalesceWorkedOutBeforehandOfTheRowsInUse)
{
    SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, true);
    const QList<TranscriptSegment> rows = rowsInCommitOrder(at, remoteWords);
    const struct {
        const char* name;
        std::function<void(Transcript&)> change;
    } changes[] = {
        {"the pass's transcript chosen", [](Transcript& t) { t.endPass(); }},
        {"a name reaching the text that stood",
         [](Transcript& t) { t.nameStandingSpeakers({{4, QStringLiteral("Dana")}}); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        transcript.clear();
        reference.clear();
        // The text that stood before the pass holds a speaker that the pass's rows lack.
        QList<TranscriptSegment> stood = rows;
        stood[1].themSpeakerIndex = 4;
        stood[1].speakerLabel = QStringLiteral("Speaker 4");
        transcript.setSegments(stood);
        transcript.beginPassOverSavedAudio({});
        transcript.setSegments(rows);
        reference.setSegments(rows);
        ASSERT_TRUE(test::waitUntil([&] { return transcript.isWholeCoalescePrepared(); }));
        const quint64 before = transcript.revision();
        change.change(transcript);
        ASSERT_NE(transcript.revision(), before) << "the text for disk did not change";
        ASSERT_EQ(transcript.segments(), rows);
        expectTheCoalesceWorkedOutBeforehandServes(transcript, reference, rows, at.addSecs(101));
    }
}

// Rows a commit coalesced, then a resume whose new files begin after the text (the earlier audio is gone): the first
// line coalesces the rows whole with the new start, worked out beforehand like that of rows set from outside.
TEST_F(LiveCommitTest, AResumeWhoseFilesBeginAfterTheTextHasTheFirstLinesCoalesceWorkedOutBeforehand)
{
    SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, true);
    const QList<TranscriptSegment> rows = rowsInCommitOrder(at, remoteWords);
    for (Transcript* each : {&transcript, &reference}) {
        each->setSegments(rows);
        each->commit(QStringLiteral("before the pause, one last point"), ThemSpeakerRegistry::meLabel,
                     at.addSecs(90), std::nullopt, 1, std::nullopt, false);
    }
    ASSERT_EQ(fieldsOf(transcript.segments()), fieldsOf(reference.segments()));
    const QList<TranscriptSegment> beforeResume = transcript.segments();
    for (Transcript* each : {&transcript, &reference})
        each->startSavedAudioAfterText(at.addSecs(95));
    expectTheCoalesceWorkedOutBeforehandServes(transcript, reference, beforeResume, at.addSecs(100));
}


// Rows that coalesce otherwise in each merge window: runs of one speaker whose pieces lie 20-30 s apart, after a
// first row that stands alone in either, which the first line then tells as unchanged.
QList<TranscriptSegment> rowsTheWindowMerges(const QDateTime& at)
{
    return rowsOf(at, {
                          {0, QStringLiteral("good morning everyone"), true},
                          {10, QStringLiteral("good morning, shall we start"), false},
                          {30, QStringLiteral("the numbers are in"), false},
                          {60, QStringLiteral("and they look better than planned"), false},
                          {70, QStringLiteral("good to hear"), true},
                          {95, QStringLiteral("what about the invoices"), true},
                      });
}

// The meeting is resumed once the coalesce of its rows is worked out; between that and its first line the labels,
// or the merge window alone, change. The first line gives what coalescing the whole gives, and takes the coalesce
// worked out beforehand rather than coalescing the meeting itself, whether it comes in a later turn or in the very
// turn of the change: a voice is often heard, and the rows relabelled for it, in the turn of the line it speaks.
TEST_F(LiveCommitTest, TheFirstLineAfterAResumeIsTheWholeCoalesceWhateverChangedInBetween)
{
    using Change = std::function<void(Transcript&, ThemSpeakerRegistry& me, ThemSpeakerRegistry& them)>;
    const auto setLabels = [](bool on) {
        return [on](Transcript&, ThemSpeakerRegistry&, ThemSpeakerRegistry&) {
            SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, on);
        };
    };
    const auto twoVoices = [](ThemSpeakerRegistry& registry) {
        const QMap<qint64, VoiceFeatureVector> voices{{0, {1.0f, 0.0f, 0.0f}}, {1, {0.0f, 1.0f, 0.0f}}};
        registry.assignSessionSpeakers(voices, {0, 1}, {});
    };
    const struct {
        const char* name;
        bool labelsOn;
        Change change;
        bool windowChanges;
    } cases[] = {
        {"nothing", true, [](Transcript&, ThemSpeakerRegistry&, ThemSpeakerRegistry&) {}, false},
        {"the speaker labels turned off", true, setLabels(false), true},
        {"the speaker labels turned on", false, setLabels(true), true},
        {"a second voice heard at the microphone", false,
         [&](Transcript&, ThemSpeakerRegistry& me, ThemSpeakerRegistry&) { twoVoices(me); }, true},
        {"a second remote speaker heard, the rows relabelled", false,
         [&](Transcript& t, ThemSpeakerRegistry&, ThemSpeakerRegistry& them) {
             twoVoices(them);
             t.relabel(true);
         },
         true},
        {"a remote speaker named", true,
         [](Transcript& t, ThemSpeakerRegistry&, ThemSpeakerRegistry& them) {
             them.setCustomName(2, QStringLiteral("Dana"));
             t.relabel(true);
         },
         false},
    };
    std::vector<std::pair<const decltype(cases[0])&, bool>> casesAndTurns;
    for (const bool inTheTurnOfTheChange : {false, true})
        for (const auto& c : cases)
            casesAndTurns.emplace_back(c, inTheTurnOfTheChange);
    const QList<TranscriptSegment> rows = rowsTheWindowMerges(at);
    const QDateTime resumed = at.addSecs(105);
    const QDateTime line = at.addSecs(110);
    for (const auto& [c, inTheTurnOfTheChange] : casesAndTurns) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(inTheTurnOfTheChange ? "the line in the turn of the change" : "the line in a later turn");
        for (ThemSpeakerRegistry* registry : {&themSpeakers, &meSpeakers, &referenceThem, &referenceMe})
            registry->reset();
        SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, c.labelsOn);
        transcript.clear();
        transcript.setSegments(rows);
        transcript.registerAndRelabelSpeakers();
        transcript.startSavedAudioAfterText(resumed);
        ASSERT_TRUE(test::waitUntil([&] { return transcript.isWholeCoalescePrepared(); }));
        const QList<TranscriptSegment> beforeChange = transcript.segments();
        const bool multipleBefore = themSpeakers.hasMultipleSpeakers() || meSpeakers.hasMultipleSpeakers();
        const bool labelsBefore = SettingsStore::value(SettingsKeys::speakerLabelsEnabled).toBool();
        c.change(transcript, meSpeakers, themSpeakers);
        const bool multipleAfter = themSpeakers.hasMultipleSpeakers() || meSpeakers.hasMultipleSpeakers();
        const bool labelsAfter = SettingsStore::value(SettingsKeys::speakerLabelsEnabled).toBool();
        ASSERT_EQ((labelsBefore || multipleBefore) != (labelsAfter || multipleAfter), c.windowChanges)
            << "the change did not move the merge window as meant";
        if (transcript.segments() == beforeChange) {
            EXPECT_TRUE(transcript.isWholeCoalescePrepared())
                << "a change of the merge window alone left the first line no coalesce to take";
        }
        // The reference coalesces the rows itself at its first line, in the turn they are set.
        reference.clear();
        reference.setSegments(rows);
        reference.registerAndRelabelSpeakers();
        reference.startSavedAudioAfterText(resumed);
        SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, labelsBefore);
        c.change(reference, referenceMe, referenceThem);
        const QList<TranscriptSegment> referenceRowsSet = reference.segments();
        reference.commit(QStringLiteral("and after that the offsite"), ThemSpeakerRegistry::meLabel, line,
                         std::nullopt, 1, std::nullopt, false);
        ASSERT_EQ(fieldsOf(transcript.segments()), fieldsOf(referenceRowsSet));
        const QList<TranscriptSegment> rowsSet = transcript.segments();
        if (inTheTurnOfTheChange) {
            EXPECT_TRUE(transcript.isWholeCoalescePrepared())
                << "the change left the line in its turn no coalesce to take";
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return transcript.isWholeCoalescePrepared(); }))
                << "the first line finds no coalesce worked out for the rows as they stand";
        }
        const quint64 beforeLine = transcript.revision();
        transcript.commit(QStringLiteral("and after that the offsite"), ThemSpeakerRegistry::meLabel, line,
                          std::nullopt, 1, std::nullopt, false);
        expectSameRows(transcript.segments(), reference.segments(), rows);
        const qsizetype unchanged = transcript.rowsUnchangedSince(beforeLine);
        EXPECT_GT(unchanged, 0) << "the first line coalesced the whole meeting itself";
        for (qsizetype i = 0; i < unchanged; ++i)
            EXPECT_EQ(transcript.segments()[i], rowsSet[i]) << i;
    }
}

// A meeting opened or restored with its speakers registered from its rows, resumed, and the pieces of its first
// chunks, each under the speaker the live capture gives it: with the speaker labels off a remote chunk is not told
// apart and takes the speaker its registry falls back to, which is a second voice where the rows hold one remote
// speaker of another number. The speakers registered from the first line then narrow the merge window. Every piece
// after the resume gives what coalescing the whole gives, and none coalesces the meeting itself.
TEST_F(LiveCommitTest, ThePiecesAfterTheFirstAfterAResumeAreTheWholeCoalesceWithoutCoalescingTheMeeting)
{
    QList<TranscriptSegment> twoRemoteSpeakers = rowsTheWindowMerges(at);
    twoRemoteSpeakers[3].themSpeakerIndex = 3;
    twoRemoteSpeakers[3].speakerLabel = QStringLiteral("Speaker 3");
    const struct {
        const char* name;
        bool labelsOn;
        QList<TranscriptSegment> rows;
        bool windowNarrows;
    } cases[] = {
        {"labels off, one remote speaker in the rows", false, rowsTheWindowMerges(at), true},
        {"labels off, two remote speakers in the rows", false, twoRemoteSpeakers, false},
        {"labels on, one remote speaker in the rows", true, rowsTheWindowMerges(at), false},
    };
    // Seconds after the rows' start, and whether the piece is remote: remote chunks and a microphone line.
    const QList<std::pair<double, bool>> pieces{{110, true}, {112, true}, {118, false}, {125, true}, {140, true}};
    const QDateTime resumed = at.addSecs(105);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (ThemSpeakerRegistry* registry : {&themSpeakers, &meSpeakers, &referenceThem, &referenceMe})
            registry->reset();
        SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, c.labelsOn);
        transcript.clear();
        reference.clear();
        // The reference's rows are set once the event loop has run: its first commit coalesces them itself.
        for (Transcript* each : {&transcript, &reference}) {
            each->setSegments(c.rows);
            each->registerAndRelabelSpeakers();
            each->startSavedAudioAfterText(resumed);
            if (each == &transcript) {
                ASSERT_TRUE(test::waitUntil([&] { return transcript.isWholeCoalescePrepared(); }));
            }
        }
        const auto multiple = [this] { return themSpeakers.hasMultipleSpeakers() || meSpeakers.hasMultipleSpeakers(); };
        const bool multipleAtFirst = multiple();
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const auto [seconds, remote] = pieces[i];
            SCOPED_TRACE(i);
            const QString text = QStringLiteral("the point made %1 seconds in").arg(seconds);
            // With the labels on, the first voice is told apart and numbered as in the rows.
            const qint64 speaker = !remote ? SessionSpeakerIDs::first
                                   : c.labelsOn ? 2
                                                : themSpeakers.fallbackSpeakerID();
            const QString label = remote ? themSpeakers.label(speaker, meSpeakers.numberedSpeakerCount())
                                         : ThemSpeakerRegistry::meLabel;
            const std::optional<qint64> them = remote ? std::optional<qint64>(speaker) : std::nullopt;
            const std::optional<qint64> me = remote ? std::nullopt : std::optional<qint64>(speaker);
            const QDateTime date = at.addMSecs(qint64(seconds * 1000));
            const quint64 before = transcript.revision();
            transcript.commit(text, label, date, them, me, std::nullopt, false);
            reference.setSegments(reference.segments());  // rows set from outside: the next commit coalesces them all
            reference.commit(text, label, date, them, me, std::nullopt, false);
            expectSameRows(transcript.segments(), reference.segments(), c.rows);
            EXPECT_GT(transcript.rowsUnchangedSince(before), 0) << "the piece coalesced the whole meeting itself";
        }
        ASSERT_EQ(multiple() != multipleAtFirst, c.windowNarrows) << "the pieces did not move the window as meant";
    }
}

}  // namespace
