#include "ActivityTestSupport.h"
#include "ChildRole.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "activity/ActivityBlockBuffer.h"
#include "core/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>

namespace vesk {
namespace {

using ActivityData::Block;
using ActivityData::BufferSnapshot;
using test::at;
using test::resultOf;
using test::sampleOf;
using namespace std::chrono_literals;

const QString alice = QStringLiteral("account-alice");
const QString bob = QStringLiteral("account-bob");
const QString chrome = QStringLiteral("com.google.Chrome");
const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");

namespace fs = std::filesystem;

fs::perms modeOf(const QString& path)
{
    return fs::status(path.toStdString()).permissions();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList setAsideFiles(const QString& path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
}

class ActivityBlockBufferTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("pending-blocks.json")); }

    QTemporaryDir dir;
};

TEST(ActivityBufferSnapshot, IsWrittenCompactWithItsKeysInTableOrder)
{
    Block open = test::blockOf(QStringLiteral("B2"), chrome, at(10, 0, 30), at(10, 0, 45));
    open.appName = QStringLiteral("Google \"Chrome\"");
    open.domain = QStringLiteral("github.com");
    open.url = QStringLiteral("https://github.com/");
    open.pageTitle = QStringLiteral("GitHub");
    ActivityData::IDEContext context;
    context.documentName = QStringLiteral("main.ts");
    context.contextLabel = QStringLiteral("Call: Zoom");
    open.ideContext = context;
    open.callSessionKey = QStringLiteral("zoom|1");
    open.callLabel = QStringLiteral("Zoom: standup");
    const Block closed = test::blockOf(QStringLiteral("B1"), slack, at(10, 0, 0), at(10, 0, 30));

    const QByteArray expected =
        R"({"openBlock":{"id":"B2","appName":"Google \"Chrome\"","bundleID":"com.google.Chrome","windowTitle":"Chrome window",)"
        R"("domain":"github.com","url":"https://github.com/","pageTitle":"GitHub","ideContext":{"documentName":"main.ts",)"
        R"("contextLabel":"Call: Zoom"},"callSessionKey":"zoom|1","callLabel":"Zoom: standup","startedAt":"2026-03-02T10:00:30Z",)"
        R"("endedAt":"2026-03-02T10:00:45Z"},"pending":[{"id":"B1","appName":"slackmacgap","bundleID":"com.tinyspeck.slackmacgap",)"
        R"("windowTitle":"slackmacgap window","startedAt":"2026-03-02T10:00:00Z","endedAt":"2026-03-02T10:00:30Z"}]})";
    const BufferSnapshot snapshot{open, {closed}, std::nullopt};
    EXPECT_EQ(snapshot.toJson(), expected);
    EXPECT_EQ(BufferSnapshot::fromJson(expected), snapshot);
    EXPECT_EQ((BufferSnapshot{std::nullopt, {}, std::nullopt}).toJson(), QByteArray(R"({"pending":[]})"));
}

TEST(ActivityBufferSnapshot, ReadsKeysInAnyOrderAndIgnoresUnknownOnes)
{
    const QByteArray text =
        R"({"extra":1,"pending":[{"endedAt":"2026-03-02T10:00:30Z","startedAt":"2026-03-02T10:00:00Z","windowTitle":"w",)"
        R"("bundleID":"b","appName":"a","id":"X","future":true}]})";
    const BufferSnapshot snapshot = BufferSnapshot::fromJson(text);
    ASSERT_EQ(snapshot.pending.size(), 1);
    EXPECT_EQ(snapshot.pending[0].id, QStringLiteral("X"));
    EXPECT_FALSE(snapshot.pending[0].domain.has_value());
    EXPECT_FALSE(snapshot.openBlock.has_value());
}

TEST_F(ActivityBlockBufferTest, WritesTheFileItReadsBackWithWholeSecondDates)
{
    {
        ActivityBlockBuffer buffer(path());
        EXPECT_EQ(resultOf(buffer.blockCount()), 0);
        EXPECT_FALSE(QFileInfo::exists(path())) << "no file before the first sample";
        EXPECT_EQ(resultOf(buffer.ingest(sampleOf(chrome, at(10, 0, 0, 700), QStringLiteral("github.com")), alice, 15s)), 1);
        EXPECT_EQ(resultOf(buffer.ingest(sampleOf(slack, at(10, 0, 15, 300)), alice, 15s)), 2);
    }
    const QByteArray bytes = readAll(path());
    EXPECT_FALSE(bytes.contains('\n')) << "compact";
    const BufferSnapshot written = BufferSnapshot::fromJson(bytes);
    EXPECT_EQ(written.toJson(), bytes) << "the file is the snapshot's own form";
    ASSERT_EQ(written.pending.size(), 1);
    ASSERT_TRUE(written.openBlock.has_value());
    EXPECT_EQ(written.pending[0].startedAt, at(10, 0, 0));
    EXPECT_EQ(modeOf(path()), fs::perms::owner_read | fs::perms::owner_write) << "readable by its owner only";

    // After a restart the open block grows with the next sample of its key as before.
    ActivityBlockBuffer restarted(path());
    EXPECT_EQ(resultOf(restarted.ingest(sampleOf(slack, at(10, 0, 30)), alice, 15s)), 2);
    const QList<Block> batch = resultOf(restarted.takeBatch(200, alice));
    ASSERT_EQ(batch.size(), 2);
    EXPECT_EQ(batch[1].id, written.openBlock->id);
    EXPECT_EQ(batch[1].startedAt, at(10, 0, 15));
    EXPECT_EQ(batch[1].endedAt, at(10, 0, 45));
}

TEST_F(ActivityBlockBufferTest, MergesSamplesIntoBlocksAndClosesThemWhereTheyEnd)
{
    struct Step {
        QString bundleID;
        QDateTime when;
    };
    struct Span {
        QString bundleID;
        QDateTime start, end;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
        QList<Span> blocks;  // oldest first; the last one is the open block
    };
    const Case cases[] = {
        {"one key 15 s apart is one block up to the last sample plus 15 s",
         {{chrome, at(10, 0, 0)}, {chrome, at(10, 0, 15)}},
         {{chrome, at(10, 0, 0), at(10, 0, 30)}}},
        {"another key closes the block where the next one begins",
         {{chrome, at(10, 0, 0)}, {chrome, at(10, 0, 15)}, {slack, at(10, 0, 20)}},
         {{chrome, at(10, 0, 0), at(10, 0, 20)}, {slack, at(10, 0, 20), at(10, 0, 35)}}},
        {"one different sample splits a run into three",
         {{chrome, at(10, 0, 0)}, {slack, at(10, 0, 15)}, {chrome, at(10, 0, 30)}},
         {{chrome, at(10, 0, 0), at(10, 0, 15)}, {slack, at(10, 0, 15), at(10, 0, 30)}, {chrome, at(10, 0, 30), at(10, 0, 45)}}},
        {"a sample a poll interval after the block's end still extends it",
         {{chrome, at(10, 0, 0)}, {chrome, at(10, 0, 30)}},
         {{chrome, at(10, 0, 0), at(10, 0, 45)}}},
        {"a sample more than a poll interval after the block's end opens a new block",
         {{chrome, at(10, 0, 0)}, {chrome, at(10, 0, 31)}},
         {{chrome, at(10, 0, 0), at(10, 0, 15)}, {chrome, at(10, 0, 31), at(10, 0, 46)}}},
        {"the next morning is not part of last evening's block",
         {{chrome, at(10, 0, 0)}, {chrome, at(10, 0, 15)}, {chrome, QDateTime(QDate(2026, 3, 3), QTime(9, 0), Qt::UTC)}},
         {{chrome, at(10, 0, 0), at(10, 0, 30)},
          {chrome, QDateTime(QDate(2026, 3, 3), QTime(9, 0), Qt::UTC), QDateTime(QDate(2026, 3, 3), QTime(9, 0, 15), Qt::UTC)}}},
        {"a sample from before the block's start (clock set back) opens a new block",
         {{slack, at(10, 0, 0)}, {slack, at(9, 0, 0)}},
         {{slack, at(10, 0, 0), at(10, 0, 15)}, {slack, at(9, 0, 0), at(9, 0, 15)}}},
        {"a sample within the block's span moves its end back but never before its start",
         {{slack, at(10, 0, 0)}, {slack, at(10, 0, 14)}, {slack, at(10, 0, 5)}},
         {{slack, at(10, 0, 0), at(10, 0, 20)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityBlockBuffer buffer(QString{});
        for (const Step& step : c.steps)
            resultOf(buffer.ingest(sampleOf(step.bundleID, step.when), alice, 15s));
        const QList<Block> blocks = resultOf(buffer.takeBatch(200, alice));
        ASSERT_EQ(blocks.size(), c.blocks.size());
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(blocks[i].bundleID, c.blocks[i].bundleID);
            EXPECT_EQ(blocks[i].startedAt, c.blocks[i].start);
            EXPECT_EQ(blocks[i].endedAt, c.blocks[i].end);
            EXPECT_LT(blocks[i].startedAt, blocks[i].endedAt);
        }
    }
}

TEST_F(ActivityBlockBufferTest, ALongerPollIntervalWidensTheGapABlockBridges)
{
    ActivityBlockBuffer buffer(QString{});
    resultOf(buffer.ingest(sampleOf(chrome, at(10, 0, 0)), alice, 60s));
    EXPECT_EQ(resultOf(buffer.ingest(sampleOf(chrome, at(10, 1, 0)), alice, 60s)), 1);
    const QList<Block> blocks = resultOf(buffer.takeBatch(200, alice));
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].endedAt, at(10, 1, 15)) << "blocks still end 15 s after their last sample";
}

TEST_F(ActivityBlockBufferTest, TakesTheOldestBlocksAfterClosingTheOpenOneAndRemovesById)
{
    ActivityBlockBuffer buffer(path());
    for (int i = 0; i < 6; ++i)
        resultOf(buffer.ingest(sampleOf(i % 2 ? chrome : slack, at(10, 0, i * 10)), alice, 15s));
    EXPECT_EQ(resultOf(buffer.blockCount()), 6);

    const QList<Block> two = resultOf(buffer.takeBatch(2, alice));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].startedAt, at(10, 0, 0));
    EXPECT_EQ(two[1].startedAt, at(10, 0, 10));
    EXPECT_EQ(resultOf(buffer.blockCount()), 6) << "closing the open block changes no count";

    // A sample after the batch was taken opens a block of its own, untouched by the removal.
    resultOf(buffer.ingest(sampleOf(slack, at(10, 1, 0)), alice, 15s));
    EXPECT_EQ(resultOf(buffer.removeUploaded({two[0].id, two[1].id})), 5);
    const QList<Block> rest = resultOf(buffer.takeBatch(200, alice));
    ASSERT_EQ(rest.size(), 5);
    EXPECT_EQ(rest[0].startedAt, at(10, 0, 20));
    EXPECT_EQ(rest[4].startedAt, at(10, 1, 0));

    // Removing nothing still writes the file; the file then holds exactly the buffer's blocks.
    QFile::remove(path());
    EXPECT_EQ(resultOf(buffer.removeUploaded({})), 5);
    EXPECT_EQ(BufferSnapshot::fromJson(readAll(path())).pending.size(), 5);
}

TEST_F(ActivityBlockBufferTest, SetsAsideAFileItCannotReadInsteadOfOverwritingIt)
{
    const QByteArray good = R"({"pending":[{"id":"A","appName":"a","bundleID":"b","windowTitle":"w",)"
                            R"("startedAt":"2026-03-02T10:00:00Z","endedAt":"2026-03-02T10:00:15Z"}]})";
    QByteArray fractional = good;
    fractional.replace("10:00:15Z", "10:00:15.250Z");
    QByteArray noTitle = good;
    noTitle.replace(R"("windowTitle":"w",)", "");
    QByteArray noEnd = good;
    noEnd.replace(R"(,"endedAt":"2026-03-02T10:00:15Z")", "");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a date with a fraction of a second", fractional},
        {"a block without a window title", noTitle},
        {"a block without an end", noEnd},
        {"a truncated file", good.left(40)},
        {"an array", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("pending-blocks.json"));
        writeAll(file, c.bytes);
        ActivityBlockBuffer buffer(file);
        EXPECT_EQ(resultOf(buffer.blockCount()), 0);
        const QStringList aside = setAsideFiles(file);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(folder.filePath(aside[0])), c.bytes) << "the unreadable content is kept whole";
        resultOf(buffer.ingest(sampleOf(chrome, at(11, 0, 0)), alice, 15s));
        EXPECT_EQ(readAll(folder.filePath(aside[0])), c.bytes) << "and survives the next write";
    }

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("pending-blocks.json"));
    writeAll(file, good);
    ActivityBlockBuffer buffer(file);
    EXPECT_EQ(resultOf(buffer.blockCount()), 1);
    EXPECT_TRUE(setAsideFiles(file).isEmpty());
}

TEST_F(ActivityBlockBufferTest, BlocksOfOneAccountNeverReachAnother)
{
    {
        ActivityBlockBuffer buffer(path());
        resultOf(buffer.ingest(sampleOf(chrome, at(10, 0, 0)), alice, 15s));
        resultOf(buffer.ingest(sampleOf(slack, at(10, 0, 15)), alice, 15s));
        // Alice's blocks are still hers after a restart.
    }
    {
        ActivityBlockBuffer buffer(path());
        EXPECT_EQ(resultOf(buffer.takeBatch(200, alice)).size(), 2);
    }
    EXPECT_FALSE(readAll(path()).contains(alice.toUtf8())) << "the account is kept as a digest";

    ActivityBlockBuffer buffer(path());
    EXPECT_TRUE(resultOf(buffer.takeBatch(200, bob)).isEmpty()) << "Bob is never handed Alice's blocks";
    EXPECT_EQ(resultOf(buffer.blockCount()), 0);
    EXPECT_EQ(resultOf(buffer.ingest(sampleOf(chrome, at(12, 0, 0)), bob, 15s)), 1);
    EXPECT_EQ(resultOf(buffer.ingest(sampleOf(chrome, at(12, 0, 15)), alice, 15s)), 1)
        << "Alice's sample does not extend Bob's block";
    const QList<Block> batch = resultOf(buffer.takeBatch(200, alice));
    ASSERT_EQ(batch.size(), 1);
    EXPECT_EQ(batch[0].startedAt, at(12, 0, 15));
}

TEST(ActivityBlockBufferLocation, LivesInAPrivateDataFolderElseInTheRuntimeFolderElseInMemory)
{
    test::TestHome home;
    const QString expected = AppPaths::dataRoot() + QStringLiteral("/Activity/pending-blocks.json");
    EXPECT_EQ(ActivityBlockBuffer::defaultFilePath(), expected);
    EXPECT_EQ(modeOf(QFileInfo(expected).absolutePath()), fs::perms::owner_all);

    // A data folder that cannot be made: a file stands where it should be.
    QDir(AppPaths::dataRoot()).removeRecursively();
    writeAll(AppPaths::dataRoot(), "not a folder");
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt;
    const QString runtime = home.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    const QString fallback = ActivityBlockBuffer::defaultFilePath();
    EXPECT_EQ(fallback, runtime + QStringLiteral("/VeskAssistant/activity-pending-blocks.json"));
    EXPECT_EQ(modeOf(QFileInfo(fallback).absolutePath()), fs::perms::owner_all);

    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(ActivityBlockBuffer::defaultFilePath().isEmpty()) << "memory only";
    if (saved)
        qputenv("XDG_RUNTIME_DIR", *saved);
}

// The writer a crash test kills: ingests samples of alternating applications into the file named by the
// environment and reports each finished write on its standard output.
int runBufferWriter()
{
    ActivityBlockBuffer buffer(qEnvironmentVariable("VESK_ACTIVITY_BUFFER_FILE"));
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < 1000000; ++i) {
        const int count = resultOf(buffer.ingest(sampleOf(i % 2 ? chrome : slack, at(0, 0, 0).addSecs(i)), alice, 15s));
        out.write(QByteArray::number(count) + '\n');
        out.flush();
    }
    return 0;
}
[[maybe_unused]] const bool writerRegistered = test::registerChildRole(QStringLiteral("activity-buffer-writer"), runBufferWriter);

TEST_F(ActivityBlockBufferTest, AWriterKilledMidWriteLeavesTheOldOrTheNewFile)
{
    for (const int killAfter : {5, 40, 120}) {
        SCOPED_TRACE(killAfter);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VESK_TEST_ROLE"), QStringLiteral("activity-buffer-writer"));
        environment.insert(QStringLiteral("VESK_ACTIVITY_BUFFER_FILE"), path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted());
        int reported = 0;
        while (reported < killAfter && child.waitForReadyRead(30000))
            while (child.canReadLine())
                reported = child.readLine().trimmed().toInt();
        ASSERT_GE(reported, killAfter) << "the writer stopped reporting";
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished();

        ActivityBlockBuffer reader(path());
        const int count = resultOf(reader.blockCount());
        EXPECT_TRUE(setAsideFiles(path()).isEmpty()) << "the file always decodes";
        EXPECT_GE(count, reported) << "every reported write is in the file";
    }
}

}  // namespace
}  // namespace vesk
