#include "TestHome.h"
#include "core/AppPaths.h"
#include "core/DiagnosticsLogger.h"
#include "core/JsonFile.h"
#include "core/MemoryPressure.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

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
    counter.recordHandoff(3200, t0);                    // first: starts the clock, nothing missing
    counter.recordHandoff(3200, t0.addMSecs(500));      // 8000 expected since, 1600 received: 6400 behind
    counter.recordHandoff(8000, t0.addMSecs(510));      // a burst catches up: never negative
    counter.recordHandoff(4000, t0.addMSecs(760));      // 12160 expected, 7600 received: less behind than reported
    logger.endSession();
    logger.waitForIdle();
    const QJsonArray events = readLog("MEETING-D");
    ASSERT_EQ(events.size(), 6);
    struct Row { qint64 received, dropped; double ratio; };
    const Row expected[] = {{1600, 0, 0.4}, {3200, 6400, 0.4}, {7200, 6400, 1.0}, {9200, 6400, 0.5}};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject e = events[i + 1].toObject();
        EXPECT_EQ(e.value("kind").toString(), "audioFrame");
        EXPECT_EQ(e.value("audioFramesReceived").toInteger(), expected[i].received) << i;
        EXPECT_EQ(e.value("audioFramesDropped").toInteger(), expected[i].dropped) << i;
        EXPECT_DOUBLE_EQ(e.value("bufferFillRatio").toDouble(), expected[i].ratio) << i;
    }
}

// Chunks handed over late and early around the clock lose nothing, nor does a pause between two stretches; audio
// that never came is counted once, as the time the stream stays behind.
TEST(DiagnosticsCaptureFrameCounter, CountsOnlyAudioThatNeverCame)
{
    test::TestHome home;
    auto& logger = DiagnosticsLogger::shared();
    logger.startSession("MEETING-J");
    DiagnosticsCaptureFrameCounter counter;
    constexpr qsizetype chunkBytes = 3200;  // 100 ms
    QDateTime at = QDateTime::currentDateTimeUtc();
    // 20 s of jittered hand-offs: every other chunk 30 ms late, the next one 30 ms early.
    for (int i = 0; i < 200; ++i)
        counter.recordHandoff(chunkBytes, at.addMSecs(100 * i + (i % 2 ? 30 : 0)));
    // Paused for a minute, then resumed: a new stretch.
    at = at.addSecs(80);
    counter.reset();
    for (int i = 0; i < 20; ++i)
        counter.recordHandoff(chunkBytes, at.addMSecs(100 * i));
    // Half a second of audio lost for good, then on time again.
    for (int i = 20; i < 40; ++i)
        counter.recordHandoff(chunkBytes, at.addMSecs(100 * i + 500));
    logger.endSession();
    logger.waitForIdle();
    const QJsonArray events = readLog("MEETING-J");
    ASSERT_EQ(events.size(), 242);
    const auto droppedAt = [&](int handoff) {
        return events[handoff + 1].toObject().value("audioFramesDropped").toInteger();
    };
    // The jitter's worst lateness, once: 30 ms.
    EXPECT_EQ(droppedAt(199), 480);
    EXPECT_EQ(droppedAt(219), 480) << "the pause was counted";
    EXPECT_EQ(droppedAt(239), 480 + 8000);
    EXPECT_EQ(events[240].toObject().value("audioFramesReceived").toInteger(), 240 * 1600);
}

namespace {

QByteArray readBytes(const QString& meetingID)
{
    QFile file(AppPaths::dataRoot() + "/Diagnostics/" + DiagnosticsLogger::fileNameFor(meetingID));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void logNotes(int count)
{
    for (int i = 0; i < count; ++i)
        DiagnosticsLogger::shared().logLifecycle(QStringLiteral("note %1").arg(i));
}

}  // namespace

TEST(DiagnosticsLogger, LaterFlushesAppendToTheArrayInsteadOfRewritingIt)
{
    test::TestHome home;
    auto& logger = DiagnosticsLogger::shared();
    logger.startSession("MEETING-E");
    logNotes(19);  // 20 events: first write
    logger.waitForIdle();
    const QByteArray first = readBytes("MEETING-E");
    ASSERT_TRUE(first.endsWith("\n]\n"));
    logNotes(20);  // 40 events: appended
    logger.waitForIdle();
    const QByteArray second = readBytes("MEETING-E");
    EXPECT_TRUE(second.startsWith(first.chopped(3))) << "the earlier events were rewritten";
    ASSERT_EQ(readLog("MEETING-E").size(), 40);
    EXPECT_EQ(readLog("MEETING-E")[39].toObject().value("note").toString(), "note 19");

    // A file changed behind the logger's back is written whole again, never appended to blindly.
    QFile::remove(AppPaths::dataRoot() + "/Diagnostics/" + DiagnosticsLogger::fileNameFor("MEETING-E"));
    logNotes(20);
    logger.waitForIdle();
    EXPECT_EQ(readLog("MEETING-E").size(), 60);
    logger.endSession();
    logger.waitForIdle();
    const QJsonArray events = readLog("MEETING-E");
    ASSERT_EQ(events.size(), 61);
    EXPECT_EQ(events[60].toObject().value("note").toString(), "session_end");
}

TEST(DiagnosticsLogger, PressureChangesAreLoggedOnlyWhenTheLevelChanges)
{
    test::TestHome home;
    auto& logger = DiagnosticsLogger::shared();
    using MemoryPressure::Reading;
    const QList<Reading> readings{
        {1.0, 0.0, {}, {}},   // normal: no event
        {12.0, 0.5, {}, {}},  // warning
        {30.0, 2.0, {}, {}},  // still warning
        {60.0, 15.0, {}, {}}, // critical
        {0.0, 0.0, {}, {}},   // normal again
    };
    auto next = std::make_shared<qsizetype>(0);
    logger.setMemoryPressureSource([readings, next] { return readings[std::min(*next, readings.size() - 1)]; });
    logger.startSession("MEETING-F");
    for (qsizetype i = 0; i < readings.size(); ++i) {
        logger.waitForIdle();
        *next = i;
        logger.checkMemoryPressure();
    }
    logger.endSession();
    logger.waitForIdle();
    logger.setMemoryPressureSource({});
    QStringList levels;
    for (const QJsonValue& value : readLog("MEETING-F")) {
        const QJsonObject event = value.toObject();
        if (!event.contains("memoryPressureLevel"))
            continue;
        EXPECT_EQ(event.keys(), (QStringList{"kind", "memoryPressureLevel", "note", "timestamp", "wallClock"}));
        EXPECT_EQ(event.value("kind").toString(), "memory");
        EXPECT_EQ(event.value("note").toString(), "pressure_change");
        levels.append(event.value("memoryPressureLevel").toString());
    }
    EXPECT_EQ(levels, (QStringList{"warning", "critical", "normal"}));
}

TEST(MemoryPressure, LevelsFromStallFiguresOrAvailableMemory)
{
    using MemoryPressure::Level;
    using MemoryPressure::Reading;
    struct Row { Reading reading; Level level; const char* why; };
    const Row rows[] = {
        {{0.0, 0.0, 100, 1000}, Level::normal, "stall figures win over available memory"},
        {{9.99, 0.0, {}, {}}, Level::normal, "below the warning share"},
        {{10.0, 0.0, {}, {}}, Level::warning, "some tasks stalled"},
        {{80.0, 9.99, {}, {}}, Level::warning, "not every task stalled long enough"},
        {{10.0, 10.0, {}, {}}, Level::critical, "every task stalled"},
        {{{}, {}, 151, 1000}, Level::normal, "plenty available"},
        {{{}, {}, 150, 1000}, Level::warning, "15 % available"},
        {{{}, {}, 50, 1000}, Level::critical, "5 % available"},
        {{{}, {}, 50, 0}, Level::normal, "no total"},
        {{}, Level::normal, "nothing readable"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MemoryPressure::levelFor(row.reading), row.level) << row.why;
    EXPECT_EQ(MemoryPressure::levelName(Level::critical), "critical");
    EXPECT_EQ(MemoryPressure::levelName(Level::warning), "warning");
    EXPECT_EQ(MemoryPressure::levelName(Level::normal), "normal");
}

TEST(MemoryPressure, ParsesTheKernelFiles)
{
    const QByteArray psi = "some avg10=12.50 avg60=3.00 avg300=1.00 total=12345\n"
                           "full avg10=0.75 avg60=0.10 avg300=0.00 total=678\n";
    const QByteArray meminfo = "MemTotal:       16000000 kB\nMemFree:         1000 kB\nMemAvailable:    2400000 kB\n";
    EXPECT_EQ(MemoryPressure::parse(psi, meminfo), (MemoryPressure::Reading{12.5, 0.75, 2400000, 16000000}));
    EXPECT_EQ(MemoryPressure::parse("", "garbage"), MemoryPressure::Reading{});
    EXPECT_EQ(MemoryPressure::parse("some avg10=x\n", "MemTotal: 12 kB\n").someAvg10, std::nullopt);
    // This machine's own files give a level without failing.
    const auto system = MemoryPressure::readSystem();
    EXPECT_TRUE(system.someAvg10.has_value() || system.totalKB.has_value()) << "neither PSI nor meminfo readable";
}

namespace {

QStringList notesOf(const QString& meetingID)
{
    QStringList notes;
    for (const QJsonValue& event : readLog(meetingID))
        notes.append(event.toObject().value("note").toString());
    return notes;
}

void writeRawLog(const QString& meetingID, const QByteArray& bytes)
{
    AppPaths::ensureFolder(AppPaths::dataRoot() + "/Diagnostics");
    QFile file(AppPaths::dataRoot() + "/Diagnostics/" + DiagnosticsLogger::fileNameFor(meetingID));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace

// Work on a meeting after its recording (a pass over its saved audio) adds its events to that meeting's file, after
// what the file holds: a whole file, one an append cut off (back to its last whole event), or none.
TEST(DiagnosticsLogger, AContinuedSessionAddsToWhatTheMeetingsFileHolds)
{
    const QByteArray whole = "[\n{\n    \"kind\": \"lifecycle\",\n    \"note\": \"recorded\"\n}\n]\n";
    const struct {
        const char* name;
        std::optional<QByteArray> before;
        QStringList earlier;
    } rows[] = {
        {"a whole file", whole, {"recorded"}},
        {"an append cut off", whole.chopped(3) + ",\n{\n    \"kind\": \"lifecy", {"recorded"}},
        {"no file", std::nullopt, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestHome home;
        auto& logger = DiagnosticsLogger::shared();
        if (row.before)
            writeRawLog("MEETING-F", *row.before);
        logger.startSession("MEETING-LATER");
        {
            const ContinuedDiagnostics pass("MEETING-F");
            logger.logLifecycle("archive_pass_model model=large language=zh");
        }
        logger.waitForIdle();
        const QStringList passNotes{"session_start", "archive_pass_model model=large language=zh", "session_end"};
        EXPECT_EQ(notesOf("MEETING-F"), row.earlier + passNotes);
        // Added to once more, by a second pass.
        {
            const ContinuedDiagnostics pass("MEETING-F");
            logger.logLifecycle("second pass");
        }
        logger.waitForIdle();
        EXPECT_EQ(notesOf("MEETING-F").size(), row.earlier.size() + 6);
        EXPECT_EQ(notesOf("MEETING-F").value(row.earlier.size() + 4), "second pass");
        // The later meeting's own event was written as the pass began; none of the pass's are its.
        EXPECT_EQ(notesOf("MEETING-LATER"), QStringList{"session_start"}) << "the later meeting got the pass's events";
    }
}

// Within the meeting's own open session a pass changes nothing: its events join the session, which the pass does not
// end. A meeting started while a pass still runs gets its own file only after the pass's events are on disk.
TEST(DiagnosticsLogger, APassWithinItsMeetingsSessionOrCutShortByANewMeeting)
{
    test::TestHome home;
    auto& logger = DiagnosticsLogger::shared();
    logger.startSession("MEETING-G");
    {
        const ContinuedDiagnostics pass("MEETING-G");
        logger.logLifecycle("drain pass");
    }
    logger.logLifecycle("after the pass");
    logger.endSession();
    logger.waitForIdle();
    EXPECT_EQ(notesOf("MEETING-G"), (QStringList{"session_start", "drain pass", "after the pass", "session_end"}));

    auto pass = std::make_unique<ContinuedDiagnostics>("MEETING-G");
    logger.logLifecycle("retry under way");
    logger.startSession("MEETING-H");
    logger.waitForIdle();
    EXPECT_EQ(notesOf("MEETING-G").mid(4), (QStringList{"session_start", "retry under way"}));
    logger.logLifecycle("new meeting's");
    pass.reset();  // the pass ends after the new meeting started: the new meeting's session goes on
    logger.endSession();
    logger.waitForIdle();
    EXPECT_EQ(notesOf("MEETING-H"), (QStringList{"session_start", "new meeting's", "session_end"}));
}
