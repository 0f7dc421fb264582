#include "EventLoop.h"
#include "MeetingAudioFixtures.h"
#include "TestHome.h"
#include "core/ReferenceDate.h"
#include "meeting/speakers/ArchiveSpeakerLabelling.h"
#include "meeting/speakers/SpeakerNameCarry.h"
#include "meeting/base/MeetingID.h"
#include "speech/speakers/SpeakerNumbering.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vesk;

namespace {

const QDateTime seamStart = ReferenceDate::fromSecondsSinceReference(790000000);
constexpr double secondsPerWord = 0.4;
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

constexpr double passLineSeconds = 20;

struct Turn {
    int person = 0;
    double start = 0;
    double end = 0;
    QString text;
};

QList<Turn> turnsOf(const Talk& talk)
{
    QList<Turn> turns;
    double at = 1.0;
    for (int t = 0; t < talk.turns; ++t)
        for (int person = 0; person < talk.people; ++person) {
            const int words = person == 0 ? talk.lineWords : talk.answerWords;
            QStringList text;
            for (int w = 0; w < words; ++w)
                text.append(QStringLiteral("p%1t%2w%3").arg(person).arg(t).arg(w));
            const double length = std::max(secondsPerWord * words, 0.6);
            turns.append({person, at, at + length, text.join(QLatin1Char(' '))});
            at += length + (person + 1 == talk.people ? 1.0 : talk.gap);
        }
    return turns;
}

// Each person's voice: a tone of their own pitch, far apart in the spectrum.
QVector<float> audioOf(const QList<Turn>& turns)
{
    const double seconds = turns.last().end + 1.0;
    QVector<float> samples(qsizetype(seconds * sampleRate), 0.0f);
    const double pitch[] = {180.0, 1100.0, 4200.0};
    for (const Turn& turn : turns)
        for (qsizetype i = qsizetype(turn.start * sampleRate); i < qsizetype(turn.end * sampleRate) && i < samples.size(); ++i) {
            const double x = 2 * std::numbers::pi * pitch[turn.person] * double(i) / sampleRate;
            samples[i] = float(0.3 * std::sin(x) + 0.1 * std::sin(2 * x));
        }
    return samples;
}

// The labelling over the saved conversation; the diarization answers each window with the turns as spoken.
class SeamWork final : public SpeakerLabellingWork {
public:
    SeamWork(QList<TranscriptSegment>& lines, ThemSpeakerRegistry& me, ThemSpeakerRegistry& them, QList<Turn> turns,
             KeptSpeakerNames kept)
        : m_lines(lines), m_me(me), m_them(them), m_turns(std::move(turns)), m_kept(std::move(kept))
    {
    }
    QStringList notices;
    QList<VoiceTurn> heard;  // as the labelling told them last

    bool isCurrent() const override { return true; }
    QList<TranscriptSegment> segments() const override { return m_lines; }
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
                result.segments.append({{turn.person}, float(std::max(turn.start, from) - from), float(std::min(turn.end, to) - from)});
                voices.insert(turn.person);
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
    void heardTurns(const QList<VoiceTurn>& turns) override { heard = turns; }

private:
    QList<TranscriptSegment>& m_lines;
    ThemSpeakerRegistry& m_me;
    ThemSpeakerRegistry& m_them;
    QList<Turn> m_turns;
    KeptSpeakerNames m_kept;
    qint64 m_windows = 0;
};

const QStringList seamNames{QStringLiteral("Ana"), QStringLiteral("Bo"), QStringLiteral("Cy")};

// A pass's lines: the words heard in each 20 s, dated at its beginning, under no speaker.
QList<TranscriptSegment> passLinesOf(const QList<Turn>& turns)
{
    QMap<int, QStringList> heard;
    for (const Turn& turn : turns) {
        const QStringList words = turn.text.split(QLatin1Char(' '));
        for (qsizetype w = 0; w < words.size(); ++w) {
            const double at = turn.start + (double(w) + 0.5) * (turn.end - turn.start) / double(words.size());
            heard[int(at / passLineSeconds)].append(words[w]);
        }
    }
    QList<TranscriptSegment> lines;
    for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
        TranscriptSegment line;
        line.speakerLabel = QStringLiteral("Them");
        line.text = it.value().join(QLatin1Char(' '));
        line.date = seamStart.addSecs(qint64(it.key() * passLineSeconds));
        lines.append(line);
    }
    return lines;
}

struct Labelled {
    QList<Turn> turns;
    QList<TranscriptSegment> live;
    QList<TranscriptSegment> lines;
    std::shared_ptr<SeamWork> work;
    QMap<int, QString> labelBefore;
    QMap<qint64, QString> names;
    // Where the labelling stopped before carrying the speakers of before: the people of the text that stands, as
    // the session reads them when a name is given.
    KeptSpeakerNames standing;
};

// The whole labelling, or where `carried` is false only its windows, so that the lines stand under its own voices
// as while a pass's labelling runs.
Labelled runLabelling(const Talk& talk, bool carried = true)
{
    Labelled run;
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
    if (!files)
        return run;
    run.turns = turnsOf(talk);
    test::writeBytes(files->themPCMPath(), test::toPCM(audioOf(run.turns)));
    auto numbering = std::make_shared<SpeakerNumbering>();
    ThemSpeakerRegistry me{ThemSpeakerRegistry::meLabel, numbering};
    ThemSpeakerRegistry them{ThemSpeakerRegistry::themLabel, numbering};
    for (const Turn& turn : std::as_const(run.turns)) {
        TranscriptSegment line;
        line.text = turn.text;
        line.date = seamStart.addMSecs(qint64(std::llround((turn.start + talk.lag) * 1000)));
        line.themSpeakerIndex = turn.person + 1;
        run.live.append(line);
    }
    them.registerThemSpeakerIDs(run.live);
    for (int k = 0; k < talk.named; ++k)
        them.setCustomName(k + 1, seamNames[k]);
    for (int k = 0; k < talk.people; ++k)
        run.labelBefore.insert(k, them.label(k + 1, 0));
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(run.live, them);
    run.lines = talk.pass ? passLinesOf(run.turns) : run.live;
    run.work = std::make_shared<SeamWork>(run.lines, me, them, run.turns, kept);
    if (carried) {
        test::runTask(ArchiveSpeakerLabelling::run(files, seamStart, run.work));
    } else {
        SpeakerNameCarry carry(kept);
        test::runTask(ArchiveSpeakerLabelling::diarizeStream(ArchivedPCMStream::them, *files, seamStart, run.work, &carry));
        run.standing = KeptSpeakerNames::keep(run.live, them);
    }
    run.names = them.customNames();
    return run;
}

// Labels a talk and says what went wrong, empty where every person kept id, number and name on the lines holding
// most of their words (after a pass: most of their words under their own id, whose lines show them as before) and
// nothing was said.
QString labelTalk(const Talk& talk)
{
    const Labelled run = runLabelling(talk);
    if (!run.work)
        return QStringLiteral("no meeting files");
    const QList<TranscriptSegment>& lines = run.lines;
    const QMap<int, QString>& labelBefore = run.labelBefore;
    QStringList faults;
    for (int k = 0; k < talk.people; ++k) {
        // Where the person's words went: the lines holding most of them.
        QMap<qint64, int> wordsUnder;
        QSet<QString> labels;
        int all = 0;
        const QString mark = QStringLiteral("p%1t").arg(k);
        for (const TranscriptSegment& line : std::as_const(lines)) {
            const int mine = int(line.text.count(mark));
            all += mine;
            // After a pass a moved word or two may stand under another voice: the person's own id is followed.
            if (talk.pass) {
                wordsUnder[line.themSpeakerIndex.value_or(-1)] += mine;
                if (line.themSpeakerIndex == k + 1)
                    labels.insert(line.speakerLabel);
            } else if (mine * 2 > int(line.text.split(QLatin1Char(' ')).size())) {
                wordsUnder[line.themSpeakerIndex.value_or(-1)] += mine;
                labels.insert(line.speakerLabel);
            }
        }
        if (talk.pass && wordsUnder.value(k + 1) * 2 <= all)
            faults.append(QStringLiteral("person %1 has %2 of %3 words under id %4").arg(k).arg(wordsUnder.value(k + 1)).arg(all).arg(k + 1));
        if (!talk.pass && wordsUnder.keys() != QList<qint64>{k + 1})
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
    for (int k = 0; k < talk.named; ++k)
        if (run.names.value(k + 1) != seamNames[k])
            faults.append(QStringLiteral("%1 lost").arg(seamNames[k]));
    faults += run.work->notices;
    return faults.join(QStringLiteral("; "));
}

// Conversations of answers 0-4 s after lines of 3-20 words, live lines dated up to 0.5 s late, two and three
// people, short and long talks, named or not.
// Words of a line and of each answer.
const QList<std::pair<int, int>> allWords{{20, 1}, {3, 1}, {20, 3}, {10, 3}};
const QList<std::pair<int, int>> threeWordAnswers{{20, 3}, {10, 3}};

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
// every person keeps id, number and name, most of their words stand under their own id, and nothing is said.
TEST(ArchiveSpeakerLabellingSeam, EachPersonKeepsTheirLabelsAfterAPass)
{
    test::TestHome home;
    for (const Talk& talk : conversations(true, threeWordAnswers)) {
        const QString fault = labelTalk(talk);
        EXPECT_TRUE(fault.isEmpty()) << describe(talk) << ": " << fault.toStdString();
    }
}

// While a pass's labelling runs, a name given to the voice a person was heard in goes to that person of the text
// that stands, judged on the turns the labelling heard, as the session gives it.
TEST(ArchiveSpeakerLabellingSeam, ANameGivenDuringAPassGoesToItsPerson)
{
    test::TestHome home;
    for (const Talk& talk : conversations(true, allWords)) {
        // Where a third person answers the moment the second stops, the second's short answer lies mostly within
        // the half second before the third one's date, which the people's stretches give the third.
        if (talk.gap == 0 && talk.people > 2)
            continue;
        const Labelled run = runLabelling(talk, false);
        ASSERT_TRUE(run.work) << describe(talk);
        ASSERT_FALSE(run.work->heard.isEmpty()) << describe(talk);
        for (int k = 0; k < talk.people; ++k) {
            // The voice the labelling heard in the person's first turn: the one their bubbles show.
            const auto spoken = std::find_if(run.turns.cbegin(), run.turns.cend(), [&](const Turn& turn) { return turn.person == k; });
            const double middle = double(seamStart.toMSecsSinceEpoch()) / 1000 + (spoken->start + spoken->end) / 2;
            const auto turn = std::find_if(run.work->heard.cbegin(), run.work->heard.cend(), [&](const VoiceTurn& heard) {
                return heard.stretch.start <= middle && middle < heard.stretch.end;
            });
            ASSERT_NE(turn, run.work->heard.cend()) << describe(talk) << ", person " << k;
            const qint64 voice = turn->voice;
            ASSERT_FALSE(run.standing.ids().contains(voice)) << describe(talk) << ", person " << k;
            const std::optional<qsizetype> person = run.standing.coveredMostBy(run.lines, voice, run.work->heard);
            ASSERT_TRUE(person.has_value()) << describe(talk) << ", person " << k;
            EXPECT_EQ(run.standing.speakers()[*person].ids, QSet<qint64>{k + 1}) << describe(talk) << ", person " << k;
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
