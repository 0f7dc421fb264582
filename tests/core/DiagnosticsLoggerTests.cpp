#include "TestHome.h"
#include "core/AppPaths.h"
#include "core/DiagnosticsLogger.h"
#include "core/JsonFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

QJsonArray readLog(const QString& meetingID)
{
    const auto doc = JsonFile::read(AppPaths::dataRoot() + "/Diagnostics/" + DiagnosticsLogger::fileNameFor(meetingID));
    return doc ? doc->array() : QJsonArray{};
}

bool logExists(const QString& meetingID)
{
    return QFile::exists(AppPaths::dataRoot() + "/Diagnostics/" + DiagnosticsLogger::fileNameFor(meetingID));
}

}  // namespace

TEST(DiagnosticsLogger, StartAloneWritesNothingAndEndWritesBothLifecycleEvents)
{
    test::TestHome home;
    auto& logger = DiagnosticsLogger::shared();
    logger.startSession("MEETING-A");
    logger.waitForIdle();
    EXPECT_FALSE(logExists("MEETING-A"));
    logger.endSession();
    logger.waitForIdle();
    const QJsonArray events = readLog("MEETING-A");
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toObject().value("note").toString(), "session_start");
    EXPECT_EQ(events[1].toObject().value("note").toString(), "session_end");
    EXPECT_EQ(events[0].toObject().keys(), (QStringList{"kind", "note", "timestamp", "wallClock"}));
    EXPECT_TRUE(events[0].toObject().value("wallClock").toString().endsWith("Z"));
}

TEST(DiagnosticsLogger, EveryTwentiethEventFlushesTheWholeList)
{
    test::TestHome home;
    auto& logger = DiagnosticsLogger::shared();
    logger.startSession("MEETING-B");  // event 1
    for (int i = 0; i < 18; ++i)
        logger.logLifecycle(QStringLiteral("note %1").arg(i));
    logger.waitForIdle();
    EXPECT_FALSE(logExists("MEETING-B"));
    logger.logTranscript("hello", 1.0, 2.5);  // event 20
    logger.waitForIdle();
    QJsonArray events = readLog("MEETING-B");
    ASSERT_EQ(events.size(), 20);
    const QJsonObject transcript = events[19].toObject();
    EXPECT_EQ(transcript.value("kind").toString(), "transcript");
    EXPECT_EQ(transcript.value("transcriptText").toString(), "hello");
    EXPECT_EQ(transcript.value("transcriptEnd").toDouble(), 2.5);
    logger.logDiarisation("Speaker 2", 3, 4);  // event 21 stays in memory until the end
    logger.waitForIdle();
    EXPECT_EQ(readLog("MEETING-B").size(), 20);
    logger.endSession();
    logger.waitForIdle();
    EXPECT_EQ(readLog("MEETING-B").size(), 22);

    // A second meeting's file holds none of the first one's events.
    logger.startSession("MEETING-C");
    logger.endSession();
    logger.waitForIdle();
    EXPECT_EQ(readLog("MEETING-C").size(), 2);
}

TEST(DiagnosticsCaptureFrameCounter, EstimatesMissingSamplesAndFillRatio)
{
    test::TestHome home;
    auto& logger = DiagnosticsLogger::shared();
    logger.startSession("MEETING-D");
    DiagnosticsCaptureFrameCounter counter;
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    counter.recordHandoff(3200, t0);                    // first: nothing missing
    counter.recordHandoff(3200, t0.addMSecs(500));      // 8000 expected, 1600 received
    counter.recordHandoff(8000, t0.addMSecs(510));      // sooner than its samples: never negative
    counter.recordHandoff(4000, t0.addMSecs(760));      // 4000 expected, 2000 received
    logger.endSession();
    logger.waitForIdle();
    const QJsonArray events = readLog("MEETING-D");
    ASSERT_EQ(events.size(), 6);
    struct Row { qint64 received, dropped; double ratio; };
    const Row expected[] = {{1600, 0, 0.4}, {3200, 6400, 0.4}, {7200, 6400, 1.0}, {9200, 8400, 0.5}};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject e = events[i + 1].toObject();
        EXPECT_EQ(e.value("kind").toString(), "audioFrame");
        EXPECT_EQ(e.value("audioFramesReceived").toInteger(), expected[i].received) << i;
        EXPECT_EQ(e.value("audioFramesDropped").toInteger(), expected[i].dropped) << i;
        EXPECT_DOUBLE_EQ(e.value("bufferFillRatio").toDouble(), expected[i].ratio) << i;
    }
}
