#include "EventLoop.h"
#include "MeetingAudioFixtures.h"
#include "SpokenTurns.h"
#include "TestHome.h"
#include "core/ReferenceDate.h"
#include "meeting/speakers/ArchiveSpeakerLabelling.h"
#include "meeting/speakers/SpeakerNameCarry.h"
#include "meeting/base/MeetingID.h"
#include "speech/speakers/SpeakerNumbering.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace {

const QDateTime seamStart = ReferenceDate::fromSecondsSinceReference(790000000);
constexpr int sampleRate = 16000;

// A conversation at the seam of the labelling: person 0 speaks lines of `lineWords` words, each answered in turn by
// every other person with `answerWords` words `gap` s after the one before stopped; the live lines are dated `lag` s
// after their speech began.
struct Talk {
    int people = 2;
    int lineWords = 20;
    int answerWords = 1;
    double gap = 0.5;
    double lag = 0;
    int turns = 10;
    int named = 0;
    bool pass = false;  // a pass replaced the live lines by lines of the 20 s each heard before the labelling
};

using Turn = test::SpokenTurn;

QList<Turn> turnsOf(const Talk& talk)
{
    return test::roundsOfAnswers(talk.people, talk.lineWords, talk.answerWords, talk.gap, talk.turns);
}

// Each person's voice: a tone of their own pitch, far apart in the spectrum.
QVector<float> audioOf(const QList<Turn>& turns)
{
    return test::toneAudio(turns, {180.0, 1100.0, 4200.0}, 1.0);
}

// The labelling over the saved conversation; the diarization answers each window with the turns as spoken.
class SeamWork final : public SpeakerLabellingWork {
public:
    // `dating`: how the lines were dated, as whoever replaced them knows; `heardAs`: the voice the diarization hears
    // for each person, where it is not their own.
    SeamWork(QList<TranscriptSegment>& lines, ThemSpeakerRegistry& me, ThemSpeakerRegistry& them, QList<Turn> turns,
             KeptSpeakerNames kept, LineTimes::Dating dating, QMap<int, int> heardAs = {})
        : m_lines(lines), m_me(me), m_them(them), m_turns(std::move(turns)), m_kept(std::move(kept)), m_dating(dating)
        , m_heardAs(std::move(heardAs))
    {
    }
    QStringList notices;
    QSet<qint64> toldApart;
    QList<VoiceTurn> heard;  // as the labelling told them last

    bool isCurrent() const override { return true; }
    QList<TranscriptSegment> segments() const override { return m_lines; }
    LineTimes::Dating linesDating() const override { return m_dating; }
    void setSegments(const QList<TranscriptSegment>& value) override { m_lines = value; }
    ThemSpeakerRegistry& meRegistry() override { return m_me; }
    ThemSpeakerRegistry& themRegistry() override { return m_them; }
    QCoro::Task<bool> waitForModel(double) override { co_return true; }
    QCoro::Task<std::optional<DiarizationResult>> diarize(QVector<float> samples, double) override
    {
        const double from = double(m_windows++ * ArchiveAudio::diarizationWindowSamples) / sampleRate;
        const double to = from + double(samples.size()) / sampleRate;
        DiarizationResult result;
        QSet<qint64> voices;
        for (const Turn& turn : std::as_const(m_turns))
            if (turn.start < to && from < turn.end) {
                const int voice = m_heardAs.value(turn.person, turn.person);
                result.segments.append({{voice}, float(std::max(turn.start, from) - from), float(std::min(turn.end, to) - from)});
                voices.insert(voice);
            }
        result.speakerCount = voices.size();
        co_return result;
    }
    void showStatus(const QString&) override {}
    void log(const QString&) override {}
    void modelNotReady() override {}
    void relabelStream(ArchivedPCMStream) override
    {
        for (TranscriptSegment& line : m_lines)
            if (line.themSpeakerIndex)
                line.speakerLabel = m_them.label(*line.themSpeakerIndex, m_me.numberedSpeakerCount());
    }
    void tidyTranscript() override {}
    void clearLabellingTexts() override {}
    KeptSpeakerNames keptNames() const override { return m_kept; }
    void showNamesNotice(const QString& text) override { notices.append(text); }
    void keepToldApart(const QSet<qint64>& ids) override { toldApart = ids; }
    void carrying(const SpeakerNameCarry& names) override { heard = names.turns(); }

private:
    QList<TranscriptSegment>& m_lines;
    ThemSpeakerRegistry& m_me;
    ThemSpeakerRegistry& m_them;
    QList<Turn> m_turns;
    KeptSpeakerNames m_kept;
    LineTimes::Dating m_dating;
    QMap<int, int> m_heardAs;
    qint64 m_windows = 0;
};

const QStringList seamNames{QStringLiteral("Ana"), QStringLiteral("Bo"), QStringLiteral("Cy")};

// A pass's lines of the files begun `began` s into the meeting.
QList<TranscriptSegment> passLinesOf(const QList<Turn>& turns, double began = 0)
{
    return test::passLinesOf(turns, seamStart, began);
}

// One meeting at the seam: its registries and lines, and the speakers its last labelling told apart.
struct SeamMeeting {
    std::shared_ptr<SpeakerNumbering> numbering = std::make_shared<SpeakerNumbering>();
    ThemSpeakerRegistry me{ThemSpeakerRegistry::meLabel, numbering};
    ThemSpeakerRegistry them{ThemSpeakerRegistry::themLabel, numbering};
    QList<TranscriptSegment> lines;
    LineTimes::Dating dating = LineTimes::Dating::live;  // a pass's where its lines replaced those that stood
    QSet<qint64> toldApart;
    QStringList notices;
};

// The live lines of `turns`, dated `lag` s after their speech began, person k under id `ids[k]` (k + 1 where none).
QList<TranscriptSegment> liveLinesOf(const QList<Turn>& turns, double lag, const QMap<int, qint64>& ids = {})
{
    QList<TranscriptSegment> lines;
    for (const Turn& turn : turns) {
        TranscriptSegment line;
        line.text = turn.text;
        line.date = seamStart.addMSecs(qint64(std::llround((turn.start + lag) * 1000)));
        line.themSpeakerIndex = ids.value(turn.person, turn.person + 1);
        lines.append(line);
    }
    return lines;
}

// Labels the meeting's lines from saved audio holding `spoken`, the files begun `began` s into the meeting, as a
// Stop does, the speakers kept from `keptFrom` (the lines a pass replaced) or else from the lines; false where the
// files could not be made.
bool labelSaved(SeamMeeting& meeting, const QList<Turn>& spoken, double began, const QMap<int, int>& heardAs = {},
                const std::optional<QList<TranscriptSegment>>& keptFrom = std::nullopt)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
    if (!files)
        return false;
    QList<Turn> inFiles = spoken;
    for (Turn& turn : inFiles) {
        turn.start -= began;
        turn.end -= began;
    }
    test::writeBytes(files->themPCMPath(), test::toPCM(audioOf(inFiles)));
    KeptSpeakerNames kept = KeptSpeakerNames::keep(keptFrom.value_or(meeting.lines), meeting.them);
    kept.markToldApart(meeting.toldApart);
    const auto work = std::make_shared<SeamWork>(meeting.lines, meeting.me, meeting.them, inFiles, kept, meeting.dating,
                                                 heardAs);
    test::runTask(ArchiveSpeakerLabelling::run(files, seamStart.addMSecs(qint64(std::llround(began * 1000))), work));
    meeting.toldApart = work->toldApart;
    meeting.notices += work->notices;
    return true;
}

// What is wrong with the lines of `people` persons of a labelled talk, empty where each person keeps their id
// (k + 1) and their label of before on the lines holding most of their words (after a pass: four in five of their
// words under their own id, whose lines show them as before), the named keep their names, and nothing was said.
QString faultsOf(const SeamMeeting& meeting, int people, int named, bool pass, const QMap<int, QString>& labelBefore)
{
    const QList<TranscriptSegment>& lines = meeting.lines;
    QStringList faults;
    for (int k = 0; k < people; ++k) {
        // Where the person's words went: the lines holding most of them.
        QMap<qint64, int> wordsUnder;
        QSet<QString> labels;
        int all = 0;
        const QString mark = QStringLiteral("p%1t").arg(k);
        for (const TranscriptSegment& line : std::as_const(lines)) {
            const int mine = int(line.text.count(mark));
            all += mine;
            // After a pass a moved word or two may stand under another voice: the person's own id is followed.
            if (pass) {
                wordsUnder[line.themSpeakerIndex.value_or(-1)] += mine;
                if (line.themSpeakerIndex == k + 1)
                    labels.insert(line.speakerLabel);
            } else if (mine * 2 > int(line.text.split(QLatin1Char(' ')).size())) {
                wordsUnder[line.themSpeakerIndex.value_or(-1)] += mine;
                labels.insert(line.speakerLabel);
            }
        }
        if (pass && wordsUnder.value(k + 1) * 5 < all * 4)
            faults.append(QStringLiteral("person %1 has %2 of %3 words under id %4").arg(k).arg(wordsUnder.value(k + 1)).arg(all).arg(k + 1));
        if (!pass && wordsUnder.keys() != QList<qint64>{k + 1})
            faults.append(QStringLiteral("person %1 under ids %2").arg(k).arg(QStringList([&] {
                QStringList ids;
                for (qint64 id : wordsUnder.keys())
                    ids.append(QString::number(id));
                return ids;
            }()).join(QLatin1Char(','))));
        if (labels != QSet<QString>{labelBefore.value(k)})
            faults.append(QStringLiteral("person %1 shows %2, not %3")
                              .arg(k)
                              .arg(QStringList(labels.cbegin(), labels.cend()).join(QLatin1Char('/')), labelBefore.value(k)));
    }
    for (int k = 0; k < named; ++k)
        if (meeting.them.customNames().value(k + 1) != seamNames[k])
            faults.append(QStringLiteral("%1 lost").arg(seamNames[k]));
    faults += meeting.notices;
    return faults.join(QStringLiteral("; "));
}

// The live lines of a talk, its first `named` people named, labelled from its saved audio.
struct StoppedTalk {
    std::unique_ptr<SeamMeeting> meeting = std::make_unique<SeamMeeting>();
    QList<Turn> turns;
    QMap<int, QString> labelBefore;
    bool labelled = false;
};

// `liveIDs`: the live id of each person, where not their number.
StoppedTalk stopTalk(const Talk& talk, const QMap<int, qint64>& liveIDs = {})
{
    StoppedTalk stopped;
    SeamMeeting& meeting = *stopped.meeting;
    stopped.turns = turnsOf(talk);
    const QList<TranscriptSegment> live = liveLinesOf(stopped.turns, talk.lag, liveIDs);
    meeting.them.registerThemSpeakerIDs(live);
    for (int k = 0; k < talk.named; ++k)
        meeting.them.setCustomName(k + 1, seamNames[k]);
    for (int k = 0; k < talk.people; ++k)
        stopped.labelBefore.insert(k, meeting.them.label(liveIDs.value(k, k + 1), 0));
    meeting.lines = talk.pass ? passLinesOf(stopped.turns) : live;
    meeting.dating = talk.pass ? LineTimes::Dating::pass : LineTimes::Dating::live;
    stopped.labelled = labelSaved(meeting, stopped.turns, 0, {}, live);
    return stopped;
}

// Labels a talk and says what went wrong (faultsOf).
QString labelTalk(const Talk& talk)
{
    const StoppedTalk stopped = stopTalk(talk);
    if (!stopped.labelled)
        return QStringLiteral("no meeting files");
    return faultsOf(*stopped.meeting, talk.people, talk.named, talk.pass, stopped.labelBefore);
}

// Conversations of answers 0-4 s after lines of 3-20 words, live lines dated up to 0.5 s late, two and three
// people, short and long talks, named or not; words of a line and of each answer.
const QList<std::pair<int, int>> allWords{{20, 1}, {3, 1}, {20, 3}, {10, 3}};

QList<Talk> conversations(bool pass, const QList<std::pair<int, int>>& words)
{
    const QList<double> lags{0.0, 0.3, 0.5};
    QList<Talk> talks;
    for (const int people : {2, 3})
        for (const double gap : {0.0, 0.2, 1.0, 4.0})
            for (const int turns : {10, 30})
                for (const int named : {0, 1, people}) {
                    const qsizetype row = talks.size();
                    const auto [lineWords, answerWords] = words[row % words.size()];
                    talks.append({people, lineWords, answerWords, gap, lags[row % lags.size()], turns, named, pass});
                }
    return talks;
}

std::string describe(const Talk& talk)
{
    return QStringLiteral("%1 people, %2-word lines, %3-word answers %4 s on, live lines %5 s late, %6 turns, %7 named%8")
        .arg(talk.people).arg(talk.lineWords).arg(talk.answerWords).arg(talk.gap).arg(talk.lag)
        .arg(talk.turns).arg(talk.named).arg(talk.pass ? QStringLiteral(", after a pass") : QString())
        .toStdString();
}

// Where the lines stood, each person is followed by their own words: every person keeps id, number and name, and
// nothing is said.
TEST(ArchiveSpeakerLabellingSeam, EachPersonKeepsTheirLabelsWhereTheLinesStood)
{
    test::TestHome home;
    for (const Talk& talk : conversations(false, allWords)) {
        const QString fault = labelTalk(talk);
        EXPECT_TRUE(fault.isEmpty()) << describe(talk) << ": " << fault.toStdString();
    }
}

// Where a pass's 20-s lines replaced the live ones, each new voice is judged on the turns the diarization heard:
// every person keeps id, number and name, four in five of their words stand under their own id, and nothing is
// said; one- and three-word answers after lines of 10 and of 20 words, each at every gap.
TEST(ArchiveSpeakerLabellingSeam, EachPersonKeepsTheirLabelsAfterAPass)
{
    test::TestHome home;
    for (const std::pair<int, int>& words : {std::pair{20, 3}, {10, 3}, {20, 1}, {10, 1}, {3, 3}})
        for (const Talk& talk : conversations(true, {words})) {
            const QString fault = labelTalk(talk);
            EXPECT_TRUE(fault.isEmpty()) << describe(talk) << ": " << fault.toStdString();
        }
}

// A pass's lines labelled by the windows only, so that they stand under the labelling's own voices as while a pass's
// labelling runs, and the people of the text that stands, as the session reads them when a name is given.
struct PassUnderWay {
    QList<Turn> turns;
    QList<TranscriptSegment> lines;
    QList<VoiceTurn> heard;
    KeptSpeakerNames standing;
};

std::optional<PassUnderWay> windowsOfAPass(const Talk& talk)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
    if (!files)
        return std::nullopt;
    PassUnderWay run;
    SeamMeeting meeting;
    run.turns = turnsOf(talk);
    test::writeBytes(files->themPCMPath(), test::toPCM(audioOf(run.turns)));
    const QList<TranscriptSegment> live = liveLinesOf(run.turns, talk.lag);
    meeting.them.registerThemSpeakerIDs(live);
    for (int k = 0; k < talk.named; ++k)
        meeting.them.setCustomName(k + 1, seamNames[k]);
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(live, meeting.them);
    meeting.lines = passLinesOf(run.turns);
    const auto work = std::make_shared<SeamWork>(meeting.lines, meeting.me, meeting.them, run.turns, kept,
                                                 LineTimes::Dating::pass);
    SpeakerNameCarry carry(kept);
    test::runTask(ArchiveSpeakerLabelling::diarizeStream(ArchivedPCMStream::them, *files, seamStart, work, &carry));
    run.lines = meeting.lines;
    run.heard = work->heard;
    run.standing = KeptSpeakerNames::keep(live, meeting.them);
    return run;
}

// While a pass's labelling runs, a name given to the voice a person was heard in goes to that person of the text
// that stands, judged on the turns the labelling heard, as the session gives it.
TEST(ArchiveSpeakerLabellingSeam, ANameGivenDuringAPassGoesToItsPerson)
{
    test::TestHome home;
    for (const Talk& talk : conversations(true, allWords)) {
        const std::optional<PassUnderWay> run = windowsOfAPass(talk);
        ASSERT_TRUE(run) << describe(talk);
        ASSERT_FALSE(run->heard.isEmpty()) << describe(talk);
        for (int k = 0; k < talk.people; ++k) {
            // The voice the labelling heard in the person's first turn: the one their bubbles show.
            const auto spoken = std::find_if(run->turns.cbegin(), run->turns.cend(), [&](const Turn& turn) { return turn.person == k; });
            const double middle = double(seamStart.toMSecsSinceEpoch()) / 1000 + (spoken->start + spoken->end) / 2;
            const auto turn = std::find_if(run->heard.cbegin(), run->heard.cend(), [&](const VoiceTurn& heard) {
                return heard.stretch.start <= middle && middle < heard.stretch.end;
            });
            ASSERT_NE(turn, run->heard.cend()) << describe(talk) << ", person " << k;
            const qint64 voice = turn->voice;
            ASSERT_FALSE(run->standing.ids().contains(voice)) << describe(talk) << ", person " << k;
            const std::optional<qsizetype> person = run->standing.coveredMostBy(run->lines, voice, run->heard);
            ASSERT_TRUE(person.has_value()) << describe(talk) << ", person " << k;
            EXPECT_EQ(run->standing.speakers()[*person].ids, QSet<qint64>{k + 1}) << describe(talk) << ", person " << k;
        }
    }
}

}  // namespace

namespace {

// One remote speaker, unnamed and shown as the remote side: a labelling that hears the one voice leaves "Them".
TEST(ArchiveSpeakerLabellingSeam, ALoneRemoteSpeakerStaysThem)
{
    test::TestHome home;
    for (const bool pass : {false, true}) {
        const Talk talk{1, 10, 1, 1.0, 0.3, 10, 0, pass};
        EXPECT_EQ(labelTalk(talk), QString()) << (pass ? "after a pass" : "where the lines stood");
    }
}

}  // namespace

namespace {

// A talk stopped and labelled, resumed for `resumedTurns` more turns once the saved audio before was let go, and
// stopped again: the second labelling hears only the resumed stretch, each person as the voice `heardAs` says (their
// own where it says none), the resumed lines under the ids the live labels gave them, or replaced by a pass's lines.
// Where people are `inPassing`, the resumed lines go with the voices the window heard.
QString resumeTalk(const Talk& talk, const QMap<int, int>& heardAs, int resumedTurns, const QSet<int>& inPassing)
{
    const Talk first{talk.people, talk.lineWords, talk.answerWords, talk.gap, talk.lag, talk.turns, talk.named, false};
    const StoppedTalk stopped = stopTalk(first);
    if (!stopped.labelled)
        return QStringLiteral("no meeting files");
    SeamMeeting& meeting = *stopped.meeting;
    if (const QString fault = faultsOf(meeting, talk.people, talk.named, false, stopped.labelBefore); !fault.isEmpty())
        return QStringLiteral("first Stop: ") + fault;
    const double resumedAt = stopped.turns.last().end + 10;
    Talk more = first;
    more.turns = resumedTurns;
    QList<Turn> resumed = turnsOf(more);
    for (Turn& turn : resumed) {
        turn.start += resumedAt;
        turn.end += resumedAt;
    }
    QList<TranscriptSegment> live = liveLinesOf(resumed, talk.lag);
    for (TranscriptSegment& line : live)
        line.speakerLabel = meeting.them.label(*line.themSpeakerIndex, 0);
    const QList<TranscriptSegment> stood = meeting.lines + live;
    meeting.lines = talk.pass ? meeting.lines + passLinesOf(resumed, resumedAt) : stood;
    meeting.dating = talk.pass ? LineTimes::Dating::pass : LineTimes::Dating::live;
    if (!labelSaved(meeting, resumed, resumedAt, heardAs, stood))
        return QStringLiteral("no meeting files");
    if (inPassing.isEmpty()) {
        // After a pass, its lines are judged as lines: each under the person holding most of its words.
        return faultsOf(meeting, talk.people, talk.named, false, stopped.labelBefore);
    }
    // The resumed lines stand as the window heard them: the lines of each voice under one id and label, and a person
    // heard in passing in another's voice not under their own id.
    const QDateTime resumedFrom = seamStart.addMSecs(qint64(std::llround(resumedAt * 1000)));
    QMap<int, QSet<QString>> shownPerVoice;
    QStringList faults;
    QList<TranscriptSegment> before;
    for (const TranscriptSegment& line : std::as_const(meeting.lines)) {
        if (line.date < resumedFrom) {
            before.append(line);
            continue;
        }
        // A live line holds one turn: "p<person>t…".
        const int person = line.text.section(QLatin1Char('t'), 0, 0).mid(1).toInt();
        const int voice = heardAs.value(person, person);
        shownPerVoice[voice].insert(
            QStringLiteral("%1 (id %2)").arg(line.speakerLabel).arg(line.themSpeakerIndex.value_or(-1)));
        if (inPassing.contains(person) && voice != person && line.themSpeakerIndex == person + 1)
            faults.append(QStringLiteral("person %1 kept their id where heard in passing").arg(person));
        // A voice that holds a word or two of someone heard in passing is still the person whose voice it is.
        if (!inPassing.contains(person) && voice == person
            && (line.themSpeakerIndex != person + 1 || line.speakerLabel != stopped.labelBefore.value(person)))
            faults.append(QStringLiteral("person %1 shows %2 (id %3) in their own voice")
                              .arg(person)
                              .arg(line.speakerLabel)
                              .arg(line.themSpeakerIndex.value_or(-1)));
    }
    for (auto it = shownPerVoice.cbegin(); it != shownPerVoice.cend(); ++it)
        if (it.value().size() != 1)
            faults.append(QStringLiteral("voice %1 shows %2")
                              .arg(it.key())
                              .arg(QStringList(it.value().cbegin(), it.value().cend()).join(QLatin1Char('/'))));
    // The lines before the resume keep what the labelling before told apart.
    meeting.lines = before;
    faults += faultsOf(meeting, talk.people, talk.named, false, stopped.labelBefore);
    faults.removeAll(QString());
    return faults.join(QStringLiteral("; "));
}

// A labelling never knows less than the one before it: a resumed window heard as fewer voices than the people an
// earlier labelling told apart leaves their labels, where the lines stood and on a pass's lines; one told apart
// keeps every number; a lone remote speaker stays "Them" although their earlier lines lie in audio let go. A person
// heard there only in passing (two lines, under 5 s) does not count: the window's voices label the resumed lines, and
// the voice that holds their words besides another's is that other person, with id and number.
TEST(ArchiveSpeakerLabellingSeam, AResumedWindowKeepsWhatTheLabellingBeforeToldApart)
{
    test::TestHome home;
    const QMap<int, int> asSpoken;
    const QMap<int, int> oneVoice{{1, 0}, {2, 0}};
    struct Row {
        int people;
        int named;
        QMap<int, int> heardAs;
        bool pass;
        int resumedTurns = 3;
        QSet<int> inPassing = {};
        QList<int> answers = {1, 3};
    };
    const QList<Row> rows{{2, 0, oneVoice, false}, {2, 1, oneVoice, false}, {2, 2, oneVoice, false},
                          {2, 0, oneVoice, true},  {2, 2, oneVoice, true},  {3, 0, oneVoice, false},
                          {3, 0, asSpoken, false}, {3, 1, asSpoken, false}, {3, 3, asSpoken, false},
                          {1, 0, asSpoken, false}, {1, 0, asSpoken, true},
                          // Two one-word answers there: under 5 s of their line stretches.
                          {2, 0, oneVoice, false, 2, {1}, {1}}, {2, 1, oneVoice, false, 2, {1}, {1}},
                          {3, 0, oneVoice, false, 2, {1, 2}, {1}},
                          // One of three heard there only in passing, in another's voice; the third apart.
                          {3, 0, {{1, 0}}, false, 2, {1}, {1}}, {3, 0, {{2, 0}}, false, 2, {2}, {1}}};
    const auto voicesOf = [&](const Row& row) {
        if (row.heardAs.isEmpty())
            return "voices as spoken";
        return row.heardAs == oneVoice ? "one voice" : "one in another's voice";
    };
    for (const Row& row : rows)
     for (const double gap : {0.2, 1.0})
      for (const int answer : row.answers) {
        const Talk talk{row.people, 20, answer, gap, 0.3, 10, row.named, row.pass};
        const QString fault = resumeTalk(talk, row.heardAs, row.resumedTurns, row.inPassing);
        EXPECT_TRUE(fault.isEmpty())
            << fault.toStdString() << "; gap " << gap << " answer " << answer << "; " << row.people << " people, "
            << row.named << " named, " << voicesOf(row)
            << (row.pass ? ", a pass's lines" : ", the lines as they stood") << ", " << row.resumedTurns
            << " turns resumed";
    }
}

}  // namespace

namespace {

// The ids of the lines holding most of person `k`'s words, and the labels they show.
std::pair<QSet<qint64>, QSet<QString>> shownFor(const QList<TranscriptSegment>& lines, int k)
{
    std::pair<QSet<qint64>, QSet<QString>> shown;
    const QString mark = QStringLiteral("p%1t").arg(k);
    for (const TranscriptSegment& line : lines)
        if (int(line.text.count(mark)) * 2 > int(line.text.split(QLatin1Char(' ')).size())) {
            shown.first.insert(line.themSpeakerIndex.value_or(-1));
            shown.second.insert(line.speakerLabel);
        }
    return shown;
}

// A numbered live id that held two voices, the smaller speaking after the larger in every turn: the larger keeps
// its id, number and name, the smaller takes an id and number of its own, and the other person keeps theirs.
TEST(ArchiveSpeakerLabellingSeam, ALiveIDOfTwoVoicesStaysWithTheLarger)
{
    test::TestHome home;
    for (const int named : {0, 1, 2}) {
        const Talk talk{3, 20, 1, 1.0, 0.3, 10, named, false};
        const StoppedTalk stopped = stopTalk(talk, {{0, 1}, {1, 1}, {2, 2}});
        ASSERT_TRUE(stopped.labelled);
        const SeamMeeting& meeting = *stopped.meeting;
        const auto larger = shownFor(meeting.lines, 0);
        const auto smaller = shownFor(meeting.lines, 1);
        const auto other = shownFor(meeting.lines, 2);
        EXPECT_EQ(larger.first, QSet<qint64>{1}) << named << " named";
        EXPECT_EQ(larger.second, QSet<QString>{stopped.labelBefore.value(0)}) << named << " named";
        EXPECT_EQ(other.first, QSet<qint64>{2}) << named << " named";
        EXPECT_EQ(other.second, QSet<QString>{stopped.labelBefore.value(2)}) << named << " named";
        ASSERT_EQ(smaller.first.size(), 1) << named << " named";
        EXPECT_FALSE(smaller.first.contains(1) || smaller.first.contains(2)) << named << " named";
        ASSERT_EQ(smaller.second.size(), 1) << named << " named";
        EXPECT_TRUE(smaller.second.cbegin()->startsWith(QStringLiteral("Speaker ")));
        EXPECT_FALSE(smaller.second.contains(stopped.labelBefore.value(0)) || smaller.second.contains(stopped.labelBefore.value(2)));
        for (int k = 0; k < named; ++k)
            EXPECT_EQ(meeting.them.customNames().value(k + 1), seamNames[k]);
        EXPECT_FALSE(meeting.notices.join(QString()).contains(QStringLiteral("could not be matched"))) << meeting.notices.join(QStringLiteral(" | ")).toStdString();
    }
}

}  // namespace
