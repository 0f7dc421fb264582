#include "meeting/transcript/TranscriptSyncPayload.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

TranscriptSegment segment(QString label, QString text, QDateTime date, std::optional<qint64> them = std::nullopt,
                          std::optional<qint64> me = std::nullopt)
{
    TranscriptSegment s;
    s.speakerLabel = std::move(label);
    s.text = std::move(text);
    s.date = std::move(date);
    s.themSpeakerIndex = them;
    s.meSpeakerIndex = me;
    return s;
}

QJsonObject json(const VeskSyncPayload& payload)
{
    return payload.toJsonObject();
}

TEST(TranscriptSyncPayload, StartMillisecondsRoundHalvesAwayFromZeroAndNeverGoBelowZero)
{
    const std::vector<std::pair<double, qint64>> cases{
        {1.4996, 1500}, {0.0005, 1}, {0.0004, 0}, {2.0, 2000}, {-0.4, 0}, {-3.0, 0}};
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(TranscriptSyncPayload::startMilliseconds(seconds), expected) << seconds;
}

TEST(TranscriptSyncPayload, SpeakerNamesFollowTheRegistriesAndTheLabels)
{
    ThemSpeakerRegistry me(ThemSpeakerRegistry::meLabel);
    ThemSpeakerRegistry them(ThemSpeakerRegistry::themLabel);
    const QDateTime at = QDateTime::currentDateTimeUtc();
    // Three local speakers (two of them numbered) and two remote ones.
    me.registerMeSpeakerIDs(QList<TranscriptSegment>{segment("Me", "a", at, {}, 1), segment("Me", "b", at, {}, 2),
                                                      segment("Me", "c", at, {}, 3)});
    them.registerThemSpeakerIDs(QList<TranscriptSegment>{segment("Them", "d", at, 1), segment("Them", "e", at, 3)});
    ASSERT_EQ(me.numberedSpeakerCount(), 2);

    const std::vector<std::pair<TranscriptSegment, QString>> cases{
        {segment("Them", "x", at, 3, 2), me.label(2, 0)},           // a local number comes first
        {segment("Me (laptop)", "x", at, 3), QStringLiteral("Me (laptop)")},
        {segment("Them", "x", at, 3), them.label(3, 2)},            // remote speakers numbered after the local ones
        {segment("Them on the phone", "x", at), QStringLiteral("Them")},
        {segment("Dana", "x", at), QStringLiteral("Dana")},
    };
    EXPECT_EQ(them.label(3, 2), QStringLiteral("Speaker 5"));
    for (const auto& [s, expected] : cases)
        EXPECT_EQ(TranscriptSyncPayload::speakerName(s, me, them), expected) << s.speakerLabel.toStdString();
}

TEST(TranscriptSyncPayload, TheBodyCarriesEveryKnownFieldAndLeavesTheRestOut)
{
    ThemSpeakerRegistry me(ThemSpeakerRegistry::meLabel);
    ThemSpeakerRegistry them(ThemSpeakerRegistry::themLabel);
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-03-02T10:00:00.250Z"), Qt::ISODateWithMs);
    TranscriptSyncInput input;
    input.segments = {segment("Me", "hello there", start.addMSecs(1500)),
                      segment("Them", "good morning", start.addMSecs(-20))};
    input.transcriptTitle = QStringLiteral("  Weekly sync \n");
    input.sessionRecordedAt = start;
    input.durationSeconds = 61;
    input.meetingDate = QStringLiteral("not a date, as typed");
    input.selectedClientPickerID = QStringLiteral(" c1 ");
    input.workspaceID = QStringLiteral("w1");

    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "content": "Me: hello there\nThem: good morning",
        "title": "Weekly sync",
        "recorded_at": "2026-03-02T10:00:00.250Z",
        "duration_seconds": 61,
        "meeting_date": "not a date, as typed",
        "client_id": "c1",
        "account_id": "w1",
        "segments": [
            {"speaker": "Me", "text": "hello there", "start_ms": 1500},
            {"speaker": "Them", "text": "good morning", "start_ms": 0}
        ]})").object();
    EXPECT_EQ(json(TranscriptSyncPayload::build(input, me, them)), expected);

    // Blank title, no start date, no duration, no client: those keys are left out, and the first segment's date
    // becomes the base.
    input.transcriptTitle = QStringLiteral(" \n ");
    input.sessionRecordedAt.reset();
    input.durationSeconds.reset();
    input.selectedClientPickerID = QStringLiteral("  ");
    const QJsonObject bare = json(TranscriptSyncPayload::build(input, me, them));
    EXPECT_EQ(bare.keys(), (QStringList{"account_id", "content", "meeting_date", "segments"}));
    const QJsonArray segments = bare.value("segments").toArray();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].toObject().value("start_ms").toInteger(), 0);
    EXPECT_EQ(segments[1].toObject().value("start_ms").toInteger(), 0);  // before the base
}

}  // namespace
