#include "AgedFile.h"
#include "FileMode.h"
#include "PlantedLink.h"
#include "TestHome.h"
#include "core/AppPaths.h"
#include "core/JsonFile.h"
#include "core/PrivateFile.h"
#include "core/RecordStoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace vesk;

namespace {

const QByteArray outsideBytes = R"([{"id":"outside"}])";

class PrivateFileTest : public ::testing::Test {
protected:
    QString place() const { return *RecordStoreFile::folder(QStringLiteral("Store")) + QStringLiteral("/store.json"); }
    QString outside() const { return home.path() + QStringLiteral("/outside.json"); }

    test::TestHome home;
};

// Every way our files are read and written, against a link planted at the file's place: nothing reads the file
// outside, nothing writes to it, and a write replaces the link with a file of ours.
TEST_F(PrivateFileTest, ALinkAtTheFilesPlaceIsNeitherReadNorWrittenThrough)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> use;
        bool replacesTheLink;
    };
    const QByteArray mine = R"([{"id":"mine"}])";
    const Case cases[] = {
        {"read", [](const QString& path) { EXPECT_EQ(PrivateFile::read(path), std::nullopt); }, false},
        {"last byte", [](const QString& path) { EXPECT_EQ(PrivateFile::lastByte(path), std::nullopt); }, false},
        {"regular file", [](const QString& path) { EXPECT_FALSE(PrivateFile::isRegularFile(path)); }, false},
        {"append", [&](const QString& path) { EXPECT_FALSE(PrivateFile::append(path, mine)); }, false},
        {"make private", [](const QString& path) { EXPECT_FALSE(PrivateFile::makePrivate(path)); }, false},
        {"record store read",
         [](const QString& path) {
             EXPECT_TRUE((RecordStoreFile::readArray<QString>(path, [](const QJsonObject& o) {
                             return std::optional(o.value("id").toString());
                         })).isEmpty());
         },
         false},
        {"JSON read", [](const QString& path) { EXPECT_THROW(JsonFile::read(path), JsonFileError); }, false},
        {"write", [&](const QString& path) { EXPECT_TRUE(PrivateFile::write(path, mine)); }, true},
        {"JSON write", [&](const QString& path) { JsonFile::writeBytes(path, mine); }, true},
        {"record store write", [&](const QString& path) { RecordStoreFile::writeArray(path, QJsonArray{}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::PlantedLink link(place(), outside(), outsideBytes);
        ASSERT_TRUE(link.planted());
        c.use(place());
        EXPECT_TRUE(link.outsideUntouched());
        EXPECT_EQ(QFileInfo(place()).isSymLink(), !c.replacesTheLink);
    }
}

TEST_F(PrivateFileTest, WriteReplacesWholeAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(PrivateFile::write(place(), "first"));
    ASSERT_TRUE(PrivateFile::write(place(), "second"));
    EXPECT_EQ(PrivateFile::read(place()), QByteArray("second"));
    EXPECT_EQ(PrivateFile::lastByte(place()), 'd');
    EXPECT_EQ(QDir(QFileInfo(place()).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"store.json"});
    EXPECT_EQ(PrivateFile::read(place(), 5), std::nullopt) << "longer than the limit";
    EXPECT_FALSE(PrivateFile::write(home.path() + QStringLiteral("/no/such/folder/file"), "x"));
}

// A name so long that a temporary name with a random part of seven or more letters is too long for the folder,
// while one of six still fits: the unnamed file cannot be given a name, and the named temporary file stands in.
TEST_F(PrivateFileTest, TheNamedTemporaryFileStandsInWhenTheUnnamedOneCannotBeNamed)
{
    const QString folder = QFileInfo(place()).path();
    const QString path = folder + QLatin1Char('/') + QString(244, QLatin1Char('n'));
    int commits = 0;
    ASSERT_TRUE(PrivateFile::write(path, "first"));
    ASSERT_TRUE(PrivateFile::write(path, "second", nullptr, [&] {
        ++commits;
        return true;
    }));
    EXPECT_EQ(commits, 1) << "the new bytes are committed once";
    EXPECT_EQ(PrivateFile::read(path), QByteArray("second"));
    EXPECT_EQ(test::fileMode(path), test::kPrivateFileMode);

    const test::PlantedLink link(path, outside(), outsideBytes);
    ASSERT_TRUE(link.planted());
    ASSERT_TRUE(PrivateFile::write(path, "third"));
    EXPECT_TRUE(link.outsideUntouched());
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(PrivateFile::read(path), QByteArray("third"));

    // A folder in the file's place: the write fails and leaves the folder and no temporary file.
    const QString occupied = folder + QLatin1Char('/') + QString(243, QLatin1Char('f'));
    ASSERT_TRUE(QDir().mkpath(occupied));
    QString error;
    EXPECT_FALSE(PrivateFile::write(occupied, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(occupied).isDir());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QFileInfo(occupied).fileName(), QFileInfo(path).fileName()}));
}

// A write refused at its commit, or before it begins by the refusal tests set in place of a full disk, leaves the
// former file whole and no temporary file beside it, and says why; the refusal spares every other file.
TEST_F(PrivateFileTest, ARefusedWriteLeavesTheFormerFileAndSaysWhy)
{
    const QString folder = QFileInfo(place()).path();
    const QString other = folder + QStringLiteral("/other.json");
    // A usual name is committed from an unnamed file; one this long from a named temporary file.
    for (const QString& path : {place(), folder + QLatin1Char('/') + QString(244, QLatin1Char('n'))}) {
        SCOPED_TRACE(path.size());
        ASSERT_TRUE(PrivateFile::write(path, "former"));
        QString error;
        EXPECT_FALSE(PrivateFile::write(path, "new", &error, [] { return false; }));
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ECANCELED)));
        PrivateFile::setWriteRefusal([&](const QString& target) { return target == path ? ENOSPC : 0; });
        EXPECT_FALSE(PrivateFile::write(path, "new", &error));
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_TRUE(PrivateFile::write(other, "other"));
        PrivateFile::setWriteRefusal({});
        EXPECT_EQ(PrivateFile::read(path), QByteArray("former"));
        EXPECT_EQ(PrivateFile::read(other), QByteArray("other"));
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// The user may keep a folder of ours elsewhere (another disk) behind a link: the stores still save into it.
TEST_F(PrivateFileTest, AFolderOfOursThatIsALinkStillTakesWrites)
{
    const QString elsewhere = home.path() + QStringLiteral("/other-disk/data");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(AppPaths::dataRoot()).path()));
    ASSERT_TRUE(QFile::link(elsewhere, AppPaths::dataRoot()));
    const QString file = AppPaths::dataRoot() + QStringLiteral("/Notes/notes.json");
    EXPECT_TRUE(AppPaths::ensureFolder(QFileInfo(file).path()));
    EXPECT_NO_THROW(JsonFile::writeBytes(file, "[]"));
    EXPECT_EQ(PrivateFile::read(elsewhere + QStringLiteral("/Notes/notes.json")), QByteArray("[]"));
    EXPECT_EQ(test::fileMode(elsewhere + QStringLiteral("/Notes")), test::kPrivateFolderMode);
    EXPECT_TRUE(RecordStoreFile::folder(QStringLiteral("Store")).has_value());
}

}  // namespace

namespace {

// The desktop's shared data folder, open to others as it usually is; its mode.
int sharedDataFolderMode(const test::TestHome& home)
{
    QDir().mkpath(home.dataHome());
    QFile::setPermissions(home.dataHome(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther);
    return test::fileMode(home.dataHome());
}

// A folder of ours is created private, with those of ours above it; a shared folder above ours is left as it is.
TEST(AppPathsModes, FoldersOfOursAreCreatedPrivateAndSharedOnesAreLeftAlone)
{
    test::TestHome home;
    const int sharedMode = sharedDataFolderMode(home);
    ASSERT_EQ(sharedMode, 0705);
    const QString deep = AppPaths::dataRoot() + QStringLiteral("/Recordings/deeper");
    ASSERT_TRUE(AppPaths::ensureFolder(deep));
    for (const QString& folder : {AppPaths::dataRoot(), AppPaths::dataRoot() + QStringLiteral("/Recordings"), deep})
        EXPECT_EQ(test::fileMode(folder), test::kPrivateFolderMode) << folder.toStdString();
    EXPECT_EQ(test::fileMode(home.dataHome()), sharedMode);

    const QString elsewhere = home.path() + QStringLiteral("/not-ours");
    ASSERT_TRUE(AppPaths::ensureFolder(elsewhere));
    EXPECT_NE(test::fileMode(elsewhere), test::kPrivateFolderMode) << "created with the usual mode";

    JsonFile::writeBytes(deep + QStringLiteral("/file.json"), "[]");
    EXPECT_EQ(test::fileMode(deep + QStringLiteral("/file.json")), test::kPrivateFileMode);
}

// Folders and files that earlier versions created readable by others are made private at start-up, in the data,
// cache and settings folders of ours; links and what they point to are left alone.
TEST(AppPathsModes, StartUpMakesExistingFoldersAndFilesOfOursPrivate)
{
    test::TestHome home;
    const int sharedMode = sharedDataFolderMode(home);
    ASSERT_EQ(sharedMode, 0705);
    const QString settings = AppPaths::configRoot() + QStringLiteral("/VeskAssistant");
    const QStringList folders{AppPaths::dataRoot() + QStringLiteral("/Notes"), AppPaths::dataRoot() + QStringLiteral("/Recordings"),
                              AppPaths::cacheRoot() + QStringLiteral("/ScreenRecordingTakes"), settings};
    QStringList files;
    for (const QString& folder : folders) {
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/old file");
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.close();
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
        files << file;
    }
    const QString outside = home.path() + QStringLiteral("/outside");
    QFile outsideFile(outside);
    ASSERT_TRUE(outsideFile.open(QIODevice::WriteOnly));
    outsideFile.close();
    ASSERT_TRUE(QFile::setPermissions(outside, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::link(outside, folders.first() + QStringLiteral("/link")));
    const int outsideMode = test::fileMode(outside);

    AppPaths::tidyOurFiles();
    for (const QString& folder : folders + QStringList{AppPaths::dataRoot(), AppPaths::cacheRoot()})
        EXPECT_EQ(test::fileMode(folder), test::kPrivateFolderMode) << folder.toStdString();
    for (const QString& file : files)
        EXPECT_EQ(test::fileMode(file), test::kPrivateFileMode) << file.toStdString();
    EXPECT_EQ(test::fileMode(outside), outsideMode);
    EXPECT_EQ(test::fileMode(home.dataHome()), sharedMode) << "the shared data folder is not ours";
}

}  // namespace

namespace {

constexpr qint64 stale = 120;  // seconds: older than the minute a write under way may take
constexpr qint64 recent = 20;

}  // namespace

// A write killed between naming its temporary file and the rename leaves "<file>.tmp-<random>" behind. At start
// those in the data, cache and settings folders of ours that are over a minute old are removed; a newer one, a
// name the writer does not make, a link (and what it points to), a folder, and everything outside our folders stay.
TEST(AppPathsLeftovers, StartUpRemovesWhatKilledWritesLeftInOurFoldersAndNothingElse)
{
    test::TestHome home;
    const QString data = AppPaths::dataRoot();
    const QString settings = AppPaths::configRoot() + QStringLiteral("/VeskAssistant");
    const QString outside = home.path() + QStringLiteral("/outside.json");
    ASSERT_TRUE(test::writeAgedFile(outside, stale, outsideBytes));

    const QStringList removed{
        data + QStringLiteral("/Notes/notes.json.tmp-3w5e11264sgsf"),  // the largest random number in base 36
        data + QStringLiteral("/Notes/notes.json.tmp-0"),
        data + QStringLiteral("/Recordings/2F1C7F0A-0D5B-4E8E-9A47-3C2B1D0E9F11-checkpoint.json.tmp-k2v9q1x0"),
        data + QStringLiteral("/MeetingHistory/history.json.tmp-aB3xZ9"),  // the named fallback's six characters
        data + QStringLiteral("/drafts.json.tmp-zz"),
        AppPaths::cacheRoot() + QStringLiteral("/ScreenRecordingTakes/drafts.json.tmp-7fq2"),
        settings + QStringLiteral("/today.json.tmp-Qw3rTy"),
    };
    const QStringList kept{
        data + QStringLiteral("/Notes/notes.json"),
        data + QStringLiteral("/Notes/notes.json.tmp-"),
        data + QStringLiteral("/Notes/notes.json.tmp-abcdefghijklmn"),  // longer than any random number
        data + QStringLiteral("/Notes/notes.json.tmp-ABCDEFG"),
        data + QStringLiteral("/Notes/notes.json.tmp-abc_12"),
        data + QStringLiteral("/Notes/notes.json.tmp-abc12.json"),
        data + QStringLiteral("/Notes/.tmp-abc123"),
        data + QStringLiteral("/Notes/notes.json.bak"),
        data + QStringLiteral("/Notes/notes.json.tmp"),
        home.dataHome() + QStringLiteral("/other.json.tmp-abc123"),
        AppPaths::modelsRoot() + QStringLiteral("/models/model.safetensors.tmp-abc123"),
    };
    for (const QString& path : removed)
        ASSERT_TRUE(test::writeAgedFile(path, stale)) << path.toStdString();
    for (const QString& path : kept)
        ASSERT_TRUE(test::writeAgedFile(path, stale)) << path.toStdString();
    const QString underWay = data + QStringLiteral("/Notes/notes.json.tmp-w1r1t3");
    ASSERT_TRUE(test::writeAgedFile(underWay, recent));
    const QString link = data + QStringLiteral("/Notes/link.json.tmp-abc123");
    ASSERT_TRUE(QFile::link(outside, link));
    ASSERT_TRUE(test::setAge(link, stale));
    const QString folder = data + QStringLiteral("/Recordings/folder.tmp-abc123");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(test::setAge(folder, stale));
    // A folder elsewhere behind a link in ours: the walk does not enter it.
    const QString linkedFolder = home.path() + QStringLiteral("/linked");
    const QString behindTheLink = linkedFolder + QStringLiteral("/notes.json.tmp-abc123");
    ASSERT_TRUE(test::writeAgedFile(behindTheLink, stale));
    ASSERT_TRUE(QFile::link(linkedFolder, data + QStringLiteral("/Linked")));

    AppPaths::tidyOurFiles();

    for (const QString& path : removed)
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
    for (const QString& path : kept + QStringList{underWay, behindTheLink, outside})
        EXPECT_TRUE(PrivateFile::isRegularFile(path)) << path.toStdString();
    EXPECT_EQ(PrivateFile::read(outside), outsideBytes);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // The one under way is removed once it too is over a minute old.
    AppPaths::tidyOurFiles(QDateTime::currentDateTimeUtc().addSecs(stale));
    EXPECT_FALSE(QFileInfo::exists(underWay));
    for (const QString& path : kept + QStringList{behindTheLink, outside})
        EXPECT_TRUE(PrivateFile::isRegularFile(path)) << path.toStdString();
}
