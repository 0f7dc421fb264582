// A meeting opened from the history with its files, its rows handed back by a pass over its saved audio, then
// resumed through the session: the first line gives the rows a whole coalesce gives, and takes the coalesce worked
// out beforehand rather than coalescing the meeting itself on the GUI thread.
#include "EventLoop.h"
#include "SavedMeetingWithFiles.h"
#include "SessionFixture.h"
#include "config/AppSettings.h"
#include "meeting/transcript/Transcript.h"
#include "meeting/transcript/TranscriptRows.h"
#include "speech/speakers/SpeakerNumbering.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QDateTime>
#include <QList>
#include <gtest/gtest.h>
#include <memory>

using namespace vesk;

namespace {

QList<SegmentFields> fieldsOf(const QList<TranscriptSegment>& rows)
{
    return QList<SegmentFields>(rows.cbegin(), rows.cend());
}

// A saved meeting as the history holds it: runs of one remote speaker whose pieces lie within the merge window, rows
// of their own on disk, between lines of the user.
QList<PersistedTranscriptSegment> savedLines(const QDateTime& start)
{
    const struct {
        qint64 seconds;
        std::optional<qint64> them;
        const char* text;
    } lines[] = {
        {0, std::nullopt, "good morning everyone"},
        {10, 2, "good morning, shall we start"},
        {14, 2, "the numbers are in"},
        {40, std::nullopt, "and they look better than planned"},
        {70, 3, "what about the invoices"},
        {74, 3, "they went out on Monday"},
        {100, std::nullopt, "good, then the offsite"},
    };
    QList<PersistedTranscriptSegment> saved;
    for (const auto& line : lines) {
        TranscriptSegment row;
        row.themSpeakerIndex = line.them;
        row.speakerLabel = line.them ? QStringLiteral("Speaker %1").arg(*line.them) : QStringLiteral("Me");
        row.text = QString::fromUtf8(line.text);
        row.date = start.addSecs(line.seconds);
        saved.append(PersistedTranscriptSegment::from(row));
    }
    return saved;
}

class FirstLineAfterPassTest : public test::SessionTest {};

TEST_F(FirstLineAfterPassTest, TheFirstLineAfterAPassAndAResumeIsTheWholeCoalesceWorkedOutBeforehand)
{
    // How the reference takes the rows the pass's end leaves: a transcript put back also carries on the order its
    // lines were committed in, which dates a line committed after it.
    const struct {
        const char* name;
        test::PassEnd end;
        void (Transcript::*takeRows)(const QList<TranscriptSegment>&);
    } ends[] = {{"the pass's transcript chosen", test::PassEnd::chosen, &Transcript::setSegments},
                {"the transcript from before the pass put back", test::PassEnd::putBack, &Transcript::restore}};
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        TranscriptionSession& s = create();
        const MeetingHistoryEntry entry =
            test::listMeetingWithItsFiles(savedLines(start), QStringLiteral("Planning"), start, 120);
        s.openHistoryMeeting(entry);
        ASSERT_EQ(s.viewingHistoryMeetingID(), entry.id);
        ASSERT_TRUE(s.run().files().has_value()) << "the meeting opened without its files";
        test::passOverTheSavedAudio(s, end.end);
        const QDateTime resumedAt = test::resumeWithItsFiles(s);
        Transcript& transcript = s.transcript();
        ASSERT_TRUE(test::waitUntil([&] { return transcript.isWholeCoalescePrepared(); }))
            << "the first line finds no coalesce worked out for the rows as they stand";
        const QList<TranscriptSegment> rowsSet = transcript.segments();

        // The reference coalesces the same rows itself at its first line, in the turn they are set.
        auto numbering = std::make_shared<SpeakerNumbering>();
        ThemSpeakerRegistry referenceThem{ThemSpeakerRegistry::themLabel, numbering};
        ThemSpeakerRegistry referenceMe{ThemSpeakerRegistry::meLabel, numbering};
        referenceThem.registerThemSpeakerIDs(rowsSet);
        // The transcript keeps a reference to its files: none, for as long as the reference lives.
        const std::optional<TranscriptPersistence> noFiles;
        Transcript reference{referenceMe, referenceThem, noFiles};
        (reference.*end.takeRows)(rowsSet);
        reference.setSavedAudioStartedAt(transcript.savedAudioStartedAt());

        const QString line = QStringLiteral("and after that, the hiring plan");
        const QDateTime lineAt = resumedAt.addSecs(5);
        const quint64 beforeLine = transcript.revision();
        s.committer().commit(line, QStringLiteral("Speaker 2"), lineAt, 2, std::nullopt, std::nullopt);
        reference.commit(line, QStringLiteral("Speaker 2"), lineAt, 2, std::nullopt, std::nullopt, false);
        EXPECT_EQ(fieldsOf(transcript.segments()), fieldsOf(reference.segments()));
        const qsizetype unchanged = transcript.rowsUnchangedSince(beforeLine);
        EXPECT_GT(unchanged, 0) << "the first line coalesced the whole meeting itself";
        for (qsizetype i = 0; i < unchanged && i < rowsSet.size(); ++i)
            EXPECT_EQ(transcript.segments()[i], rowsSet[i]) << i;
        session.reset();
    }
}

}  // namespace

namespace {

// The first line after rows are set from outside (a restore at the start after a kill, where it is the first line
// of the program's run) is corrected by the vocabulary as it stands when the line comes, whether or not the
// corrections compiled beforehand are still those.
TEST_F(FirstLineAfterPassTest, TheFirstLineAfterARestoreIsCorrectedByTheVocabularyAsItStandsThen)
{
    const VocabularyCorrection before = VocabularyCorrection::create({QStringLiteral("pass")}, QStringLiteral("passage"));
    const VocabularyCorrection after = VocabularyCorrection::create({QStringLiteral("hiring")}, QStringLiteral("hiring plan"));
    const struct {
        const char* name;
        QList<VocabularyCorrection> atTheLine;
        const char* expected;
    } cases[] = {
        {"the vocabulary as it was compiled", {before}, "after the passage, the hiring"},
        {"the vocabulary changed after it was compiled", {after}, "after the pass, the hiring plan"},
        {"no vocabulary left", {}, "after the pass, the hiring"},
    };
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptionSession& s = create();
        AppSettings::seedVocabularyCorrectionsIfNeeded();
        AppSettings::migrateVocabularyCorrectionsBoostV2();
        AppSettings::saveVocabularyCorrections({before});
        Transcript& transcript = s.transcript();
        transcript.setSegments(TranscriptRows::of(savedLines(start)));
        ASSERT_TRUE(test::waitUntil([&] { return transcript.isVocabularyPrepared(); }))
            << "the rows set find no vocabulary compiled for their first line";
        AppSettings::saveVocabularyCorrections(c.atTheLine);
        s.committer().commit(QStringLiteral("after the pass, the hiring"), QStringLiteral("Speaker 2"),
                             start.addSecs(600), 2, std::nullopt, std::nullopt);
        ASSERT_FALSE(transcript.segments().isEmpty());
        EXPECT_EQ(transcript.segments().constLast().text, QString::fromUtf8(c.expected));
        session.reset();
    }
}

}  // namespace
