// The labelling after a pass over the saved audio as the session runs it: the finisher hands the labelling the
// pass's lines, dated at the beginning of the audio each heard, and a diarization that answers with the turns as
// spoken.
#include "LiveMeetingRig.h"
#include "MeetingAudioFixtures.h"
#include "ScriptedDiarization.h"
#include "SessionFixture.h"
#include "SessionServiceFixture.h"
#include "SpokenTurns.h"
#include "core/ReferenceDate.h"
#include "meeting/base/MeetingID.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "speech/speakers/SpeakerDiarizationService.h"

#include <QScopeGuard>
#include <cmath>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

using PassLabellingTest = test::SessionTest;

// Three people, each line of 20 words answered at once by a word of the second and then of the third: a pass's
// line ends within the second's word while the third's follows it, so the second's turn begins just before the
// next line's date. After the pass, each person keeps four in five of their words under their own id.
TEST_F(PassLabellingTest, AnswersAtTheEdgeOfAPassLineKeepTheirPeople)
{
    constexpr int people = 3;
    const auto script = std::make_shared<test::ScriptedDiarization>();
    script->turns = test::roundsOfAnswers(people, 20, 1, 0.0, 10);
    SpeakerDiarizationService diarization(
        test::diarizationEnvironment(std::make_shared<test::ScriptedDiarizerFactory>(script), home.path()));
    TranscriptionSession& s = create();
    s.wire({.diarization = &diarization});
    // The session goes before the diarization it was given.
    const auto release = qScopeGuard([&] { session.reset(); });

    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
    ASSERT_TRUE(files);
    const QDateTime start = ReferenceDate::fromSecondsSinceReference(790000000);
    test::writeBytes(files->themPCMPath(), test::toPCM(test::toneAudio(script->turns, {180.0, 1100.0, 4200.0}, 1.0)));
    s.run().adopt(files->meetingID(), files);
    s.run().setRecordedAt(start);
    QList<TranscriptSegment> live;
    for (const test::SpokenTurn& turn : std::as_const(script->turns)) {
        TranscriptSegment line;
        line.text = turn.text;
        line.date = start.addMSecs(qint64(std::llround((turn.start + 0.3) * 1000)));
        line.themSpeakerIndex = turn.person + 1;
        live.append(line);
    }
    s.transcript().setSegments(live);
    s.transcript().registerAndRelabelSpeakers();

    // As a Retry begins: the names are kept, the pass's lines stand in place of the live ones.
    const KeptSpeakerNames names = s.finisher().keepSpeakerNames();
    s.clearSavedAudioTextForPass();
    s.transcript().setSegments(test::passLinesOf(script->turns, start));
    const std::shared_ptr<test::PendingTask> labelling = test::startTask(s.finisher().relabelSpeakersFromSavedAudio(
        s.run().generation(), s.run().id(), files, CancellationToken{}, names));
    ASSERT_TRUE(test::waitUntil([&] { return labelling->done; }, 60s)) << "the labelling did not end";
    ASSERT_EQ(script->windows, 1);

    for (int k = 0; k < people; ++k) {
        const QString mark = QStringLiteral("p%1t").arg(k);
        int own = 0;
        int all = 0;
        for (const TranscriptSegment& line : s.transcript().segments()) {
            const int words = int(line.text.count(mark));
            all += words;
            if (line.themSpeakerIndex == k + 1)
                own += words;
        }
        EXPECT_GE(own * 5, all * 4) << "person " << k << " has " << own << " of " << all << " words under id " << k + 1;
    }
}

}  // namespace
