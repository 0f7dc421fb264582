#include "core/DiagnosticsLogger.h"
#include "meeting/live/CapturedAudioRoute.h"
#include "meeting/live/SavedAudioSync.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <mutex>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

constexpr qint64 chunkSamples = 1600;

QByteArray chunk(qint16 value)
{
    QByteArray bytes(chunkSamples * TranscriptPersistence::bytesPerSample, Qt::Uninitialized);
    for (qint64 i = 0; i < chunkSamples; ++i) {
        bytes[2 * i] = char(value & 0xff);
        bytes[2 * i + 1] = char((value >> 8) & 0xff);
    }
    return bytes;
}

enum class File { none, fresh, withEarlierStretch, unwritable };

struct RouteCase {
    const char* name;
    File file;
    int chunksBeforeAttach;
    bool attach;
    int chunksAfterAttach;
    qint64 handedOverSamples;
    qint64 unattachedSamples;
};

class CapturedAudioRouteTest : public ::testing::TestWithParam<RouteCase> {};

// Audio the recogniser never saw is what finishing must still transcribe from the files: with a file it is handed
// over at the attachment; without one, or when the file fell short, it stays unattached.
TEST_P(CapturedAudioRouteTest, CountsTheAudioNoRecogniserSaw)
{
    const RouteCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::optional<QString> file;
    if (c.file == File::fresh || c.file == File::withEarlierStretch)
        file = folder.filePath(QStringLiteral("me.pcm"));
    if (c.file == File::unwritable)
        file = folder.filePath(QStringLiteral("missing-folder/me.pcm"));
    if (c.file == File::withEarlierStretch)
        TranscriptPersistence::appendData(chunk(7), *file);

    CapturedAudioRoute route(std::make_shared<DiagnosticsCaptureFrameCounter>(), file);
    for (int i = 0; i < c.chunksBeforeAttach; ++i)
        route.deliver(chunk(qint16(100 + i)));
    if (c.attach) {
        const QByteArray handedOver = route.attach(nullptr);
        EXPECT_EQ(handedOver.size() / TranscriptPersistence::bytesPerSample, c.handedOverSamples);
        if (c.handedOverSamples > 0) {
            EXPECT_EQ(handedOver.left(chunk(100).size()), chunk(100));  // the stretch's own audio, from its start
        }
    }
    for (int i = 0; i < c.chunksAfterAttach; ++i)
        route.deliver(chunk(1));
    EXPECT_EQ(route.unattachedSamples(), c.unattachedSamples);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, CapturedAudioRouteTest,
    ::testing::Values(RouteCase{"NoFileNeverAttached", File::none, 3, false, 0, 0, 3 * chunkSamples},
                      RouteCase{"NoFileAttachedLate", File::none, 2, true, 1, 0, 2 * chunkSamples},
                      RouteCase{"FileHandsEverythingOver", File::fresh, 2, true, 3, 2 * chunkSamples, 0},
                      RouteCase{"EarlierStretchesStayInTheFile", File::withEarlierStretch, 1, true, 0, chunkSamples, 0},
                      RouteCase{"FileNeverAttached", File::fresh, 2, false, 0, 0, 2 * chunkSamples},
                      RouteCase{"FileThatCannotBeWritten", File::unwritable, 2, true, 0, 0, 2 * chunkSamples}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// The saved audio reaches the disk every 5 s of audio and at the end of the stretch, and a new file's folder once:
// each sync is recorded with the size the file had then.
TEST(CapturedAudioRouteSyncTest, TheFileIsSyncedEveryFiveSecondsOfAudioAndAtTheEnd)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("me.pcm"));
    std::mutex lock;
    QList<qint64> fileSyncs;  // the samples in the file at each of its syncs
    int folderSyncs = 0;
    const auto tell = [&](const QString& path) {
        std::lock_guard guard(lock);
        if (path == file)
            fileSyncs.append(TranscriptPersistence::sampleCount(file));
        else if (QFileInfo(path) == QFileInfo(folder.path()))
            ++folderSyncs;
    };
    struct : SavedAudioSync::Watcher {
        std::function<void(const QString&)> tell;
        void synced(const QString& path) override { tell(path); }
    } watcher;
    watcher.tell = tell;
    SavedAudioSync::setWatcher(&watcher);
    {
        CapturedAudioRoute route(std::make_shared<DiagnosticsCaptureFrameCounter>(), file);
        // 12 s: synced at 5 s and at 10 s of audio; nothing more until the stretch ends.
        for (int i = 0; i < 120; ++i)
            route.deliver(chunk(qint16(i)));
        EXPECT_EQ(fileSyncs, (QList<qint64>{SavedAudioSync::intervalSamples, 2 * SavedAudioSync::intervalSamples}));
        route.syncRest();
        route.syncRest();  // nothing appended since: no second sync
        EXPECT_EQ(fileSyncs.size(), 3);
        EXPECT_EQ(fileSyncs.value(2), 120 * chunkSamples);
        EXPECT_EQ(folderSyncs, 1);
    }
    {
        // The next stretch appends to the file its earlier stretches made: the folder already names it.
        CapturedAudioRoute route(std::make_shared<DiagnosticsCaptureFrameCounter>(), file);
        route.deliver(chunk(1));
        route.syncRest();
        EXPECT_EQ(fileSyncs.size(), 4);
        EXPECT_EQ(fileSyncs.value(3), 121 * chunkSamples);
        EXPECT_EQ(folderSyncs, 1);
    }
    {
        // Without a file there is nothing to sync.
        CapturedAudioRoute route(std::make_shared<DiagnosticsCaptureFrameCounter>(), std::nullopt);
        for (int i = 0; i < 60; ++i)
            route.deliver(chunk(1));
        route.syncRest();
        EXPECT_EQ(fileSyncs.size(), 4);
    }
    SavedAudioSync::setWatcher(nullptr);
}

}  // namespace
