#include "QtPrinters.h"
#include "ExtremeValues.h"
#include "FileMode.h"
#include "PlantedLink.h"
#include "ScopedEnvironmentVariable.h"
#include "ChildRole.h"
#include "TakeMaker.h"
#include "TestHome.h"
#include "core/AppPaths.h"
#include "core/Error.h"
#include "platform/linux/FfmpegMediaFileProbe.h"
#include "screenrecording/ScreenRecordingClickCapture.h"
#include "screenrecording/ScreenRecordingClickFile.h"
#include "screenrecording/ScreenRecordingDraft.h"
#include "screenrecording/ScreenRecordingLeftovers.h"
#include "screenrecording/ScreenRecordingTakeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>

namespace vesk {
namespace {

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

// The name the program would give the take of this test's draft: an upper-case UUID, the same for the same id.
QString takeNameOf(const QString& id)
{
    return QUuid::createUuidV5(QUuid(), id).toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
}

class ScreenRecordingDraftTest : public ::testing::Test {
protected:
    QString folder() const { return ScreenRecordingDraft::supportFolderURL(); }
    QString index() const { return QDir(folder()).filePath(QStringLiteral("drafts.json")); }
    QString makeSource(const QString& name = QStringLiteral("source.mp4"))
    {
        const QString path = QDir(home.path()).filePath(name);
        writeAll(path, QByteArray(1000, 'x'));
        return path;
    }
    ScreenRecordingDraft stored(const QString& id, double createdAt)
    {
        ScreenRecordingDraft draft;
        draft.id = id;
        draft.title = id;
        draft.fileName = takeNameOf(id);
        draft.createdAt = QDateTime::fromSecsSinceEpoch(qint64(createdAt), Qt::UTC);
        draft.duration = 3.0;
        return draft;
    }

    test::TestHome home;
};

TEST_F(ScreenRecordingDraftTest, LoadDropsDraftsWhoseTakeIsGoneNewestFirstAndRewritesTheIndexInFileOrder)
{
    const QList<ScreenRecordingDraft> drafts{stored("A", 1000), stored("B", 3000), stored("C", 2000)};
    ScreenRecordingDraft::saveDrafts(drafts);
    writeAll(QDir(folder()).filePath(takeNameOf("A")), "a");
    writeAll(QDir(folder()).filePath(takeNameOf("C")), "c");

    const QList<ScreenRecordingDraft> loaded = ScreenRecordingDraft::loadDrafts();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].id, "C");
    EXPECT_EQ(loaded[1].id, "A");
    const QJsonArray onDisk = QJsonDocument::fromJson(readAll(index())).array();
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_EQ(onDisk[0].toObject().value("id").toString(), "A");
    EXPECT_EQ(onDisk[1].toObject().value("id").toString(), "C");
    // Written compact, without the key of an absent workspace.
    EXPECT_FALSE(readAll(index()).contains('\n'));
    EXPECT_FALSE(onDisk[0].toObject().contains("workspaceID"));
}

TEST_F(ScreenRecordingDraftTest, TheTwentyFirstImportRemovesTheOldestTake)
{
    QStringList ids;
    for (int i = 0; i < 21; ++i) {
        const ScreenRecordingDraft draft =
            ScreenRecordingDraft::importTake(makeSource(), QStringLiteral("take %1").arg(i), 1.0, {}, std::nullopt);
        ids.append(draft.id);
        // Distinct creation times keep the order independent of the clock's resolution.
        QList<ScreenRecordingDraft> all = ScreenRecordingDraft::readDrafts();
        all.first().createdAt = QDateTime::fromSecsSinceEpoch(1'000'000 + i, Qt::UTC);
        ScreenRecordingDraft::saveDrafts(all);
    }
    const QList<ScreenRecordingDraft> drafts = ScreenRecordingDraft::loadDrafts();
    ASSERT_EQ(drafts.size(), 20);
    EXPECT_EQ(drafts.first().id, ids.last());
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(ids.first() + ".mp4")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath(ids[1] + ".mp4")));
    EXPECT_TRUE(QFileInfo::exists(makeSource()));
}

TEST_F(ScreenRecordingDraftTest, AnIndexThatDoesNotDecodeIsSetAsideBeforeTheNextImportWrites)
{
    const QByteArray broken = R"([{"id":"OLD","title":"t","fileName":"OLD.mp4","createdAt":1,"duration":2}])";
    writeAll(index(), broken);
    writeAll(QDir(folder()).filePath("OLD.mp4"), "old take");

    EXPECT_TRUE(ScreenRecordingDraft::loadDrafts().isEmpty());
    ScreenRecordingDraft::importTake(makeSource(), "new", 1.0, {}, std::nullopt);

    const QStringList aside = QDir(folder()).entryList({"drafts.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(QDir(folder()).filePath(aside.first())), broken);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath("OLD.mp4")));
    EXPECT_EQ(ScreenRecordingDraft::loadDrafts().size(), 1);
}

// A stamp beyond the dates a file of ours can hold is no date: the draft is refused and the index kept.
TEST_F(ScreenRecordingDraftTest, ADraftDatedBeyondTheReadableRangeIsRefusedAndTheIndexKept)
{
    for (const char* stamp : {"1e14", "-1e14", "3e11", "-7e10"}) {
        SCOPED_TRACE(stamp);
        for (const QString& old : QDir(folder()).entryList({"drafts.json.corrupt-*"}, QDir::Files))
            QFile::remove(QDir(folder()).filePath(old));
        const QByteArray far = QByteArray(R"([{"id":"FAR","title":"t","fileName":"FAR.mp4","createdAt":)") + stamp
                               + R"(,"duration":2,"transcriptText":""}])";
        writeAll(index(), far);
        EXPECT_TRUE(ScreenRecordingDraft::readDrafts().isEmpty());
        const QStringList aside = QDir(folder()).entryList({"drafts.json.corrupt-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(QDir(folder()).filePath(aside.first())), far);
    }
}

// One draft that does not decode costs only itself: the others stay listed, and the index as it was is kept aside
// once.
TEST_F(ScreenRecordingDraftTest, OneBadDraftCostsOnlyItselfAndTheIndexIsKeptAsideOnce)
{
    const QByteArray bytes = R"([{"id":"A","title":"t","fileName":"A.mp4","createdAt":1,"duration":2,"transcriptText":""},)"
                             R"({"id":"B","title":"t","fileName":"B.mp4","createdAt":"x","duration":2,"transcriptText":""}])";
    writeAll(index(), bytes);
    EXPECT_EQ(ScreenRecordingDraft::readDrafts().size(), 1);
    EXPECT_EQ(ScreenRecordingDraft::readDrafts().size(), 1);
    const QStringList aside = QDir(folder()).entryList({"drafts.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(QDir(folder()).filePath(aside.first())), bytes);
}

// Every field of a draft and of a click file at the edges of what it can hold comes back as it was saved.
TEST_F(ScreenRecordingDraftTest, ExtremeValuesOfEveryFieldRoundTrip)
{
    QList<ScreenRecordingDraft> drafts;
    const auto next = [&]() -> ScreenRecordingDraft& {
        drafts.append(stored(QString::number(drafts.size()), 10));
        return drafts.last();
    };
    for (const QDateTime& date : test::ExtremeValues::dates())
        next().createdAt = date;
    for (const QString& text : test::ExtremeValues::texts()) {
        next().title = text;
        next().transcriptText = text;
        next().workspaceID = text;
        next().id = text;
    }
    for (const double number : test::ExtremeValues::numbers())
        next().duration = number;
    ScreenRecordingDraft::saveDrafts(drafts);
    EXPECT_EQ(ScreenRecordingDraft::readDrafts(), drafts);

    QList<ScreenRecordingClickEvent> clicks;
    for (const double number : test::ExtremeValues::numbers())
        clicks.append({number, 0.0, 1.0});
    const QString take = QDir(folder()).filePath(QStringLiteral("take.mp4"));
    ScreenRecordingClickCapture::writeClicks(clicks, ScreenRecordingClickFile::pathFor(take));
    const auto read = ScreenRecordingClickFile::read(take);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), clicks.size());
    for (qsizetype i = 0; i < clicks.size(); ++i)
        EXPECT_EQ(read->at(i), clicks.at(i)) << i;
    EXPECT_TRUE(QDir(folder()).entryList({"*.corrupt-*"}, QDir::Files).isEmpty());
}

// Links planted in the folder, for the index, for a take the index lists and for its clicks file, are never read
// or written through.
TEST_F(ScreenRecordingDraftTest, LinksPlantedInTheFolderAreNeitherReadNorWrittenThrough)
{
    const ScreenRecordingDraft listed = stored("LINKED", 10);
    const QByteArray outsideIndex = QJsonDocument(QJsonArray{QJsonObject{
        {"id", "OUT"}, {"title", "t"}, {"fileName", "OUT.mp4"}, {"createdAt", 1}, {"duration", 2}, {"transcriptText", ""}}}).toJson();
    {
        const test::PlantedLink link(index(), QDir(home.path()).filePath("outside-index.json"), outsideIndex);
        ASSERT_TRUE(link.planted());
        EXPECT_TRUE(ScreenRecordingDraft::readDrafts().isEmpty());
        ScreenRecordingDraft::saveDrafts({listed});
        EXPECT_TRUE(link.outsideUntouched());
        EXPECT_EQ(ScreenRecordingDraft::readDrafts(), QList<ScreenRecordingDraft>{listed});
    }
    const QString take = QDir(folder()).filePath(listed.fileName);
    const test::PlantedLink takeLink(take, QDir(home.path()).filePath("outside.mp4"), "someone else's video");
    const test::PlantedLink clicksLink(ScreenRecordingClickFile::pathFor(take), QDir(home.path()).filePath("outside.clicks.json"),
                                       R"({"clicks":[{"tMs":1,"x":0.5,"y":0.5}]})");
    ASSERT_TRUE(takeLink.planted() && clicksLink.planted());
    EXPECT_EQ(ScreenRecordingClickFile::read(take), std::nullopt);
    EXPECT_TRUE(ScreenRecordingDraft::loadDrafts().isEmpty()) << "a link is no take";
    EXPECT_TRUE(takeLink.outsideUntouched());
    EXPECT_TRUE(clicksLink.outsideUntouched());
}

// A saved take stays the owner's alone when it leaves the private take folder, whatever mode it had there.
TEST_F(ScreenRecordingDraftTest, TheFolderTheIndexAndASavedTakeArePrivate)
{
    const QString source = makeSource();
    ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const ScreenRecordingDraft draft = ScreenRecordingDraft::importTake(source, "t", 1.0, {}, std::nullopt);
    EXPECT_EQ(test::fileMode(folder()), test::kPrivateFolderMode);
    EXPECT_EQ(test::fileMode(index()), test::kPrivateFileMode);
    EXPECT_EQ(test::fileMode(*ScreenRecordingDraft::filePath(draft.fileName)), test::kPrivateFileMode);
    EXPECT_EQ(test::fileMode(ScreenRecordingTakeFolder::ensure()), test::kPrivateFolderMode);
}

QString newTakeName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
}

// Without its folder (a file stands where the data folder should be) there is no drafts folder, and none is made
// in the user's runtime folder instead: nothing would ever record a take into it.
TEST_F(ScreenRecordingDraftTest, WithoutItsFolderThereIsNoDraftsFolderAndNoneIsMadeElsewhere)
{
    const QString runtime = QDir(home.path()).filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const test::ScopedEnvironmentVariable runtimeVariable("XDG_RUNTIME_DIR", runtime.toUtf8());
    QDir(AppPaths::dataRoot()).removeRecursively();
    writeAll(AppPaths::dataRoot(), "not a folder");
    EXPECT_THROW(ScreenRecordingDraft::supportFolderURL(), Error);

    EXPECT_EQ(ScreenRecordingDraft::draftsFolderURL(), std::nullopt);
    EXPECT_EQ(ScreenRecordingDraft::filePath(newTakeName()), std::nullopt);
    EXPECT_TRUE(ScreenRecordingDraft::loadDrafts().isEmpty());
    EXPECT_TRUE(QDir(runtime).isEmpty()) << "a drafts folder was made in the runtime folder";
}

QStringList takesAndCopies(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mp4"), QStringLiteral("*.part")}, QDir::Files, QDir::Name);
}

// The takes the index names, read as stored: a kill while the oldest take makes room for a new one must not leave
// a name whose file is gone.
QStringList listedTakes()
{
    QStringList names;
    for (const ScreenRecordingDraft& draft : ScreenRecordingDraft::readDrafts())
        names << draft.fileName;
    names.sort();
    return names;
}

// What a killed import leaves: the half copy goes, an unlisted take that opens as a video is listed, one that does
// not is removed with its clicks file; listed takes and files of other names stay.
TEST_F(ScreenRecordingDraftTest, LeftoversOfAKilledImportAreRemovedOrListed)
{
    const ScreenRecordingDraft listed = ScreenRecordingDraft::importTake(makeSource(), "listed", 1.0, {}, std::nullopt);
    const QString opens = newTakeName();
    // Noise for sound, so that the take is as big as a real one.
    test::TakeContent content;
    content.seconds = 4.0;
    for (int i = 0; i < int(content.seconds) * content.soundRate; ++i)
        content.sound.append(qint16(QRandomGenerator::global()->bounded(-20000, 20000)));
    ASSERT_FALSE(test::writeTake(QDir(folder()).filePath(opens), content).isEmpty());
    ASSERT_GT(QFileInfo(QDir(folder()).filePath(opens)).size(), ScreenRecordingDraft::smallestTakeBytes);
    const QString broken = newTakeName();
    writeAll(QDir(folder()).filePath(broken), QByteArray(ScreenRecordingDraft::smallestTakeBytes + 1, 'x'));
    writeAll(QDir(folder()).filePath(ScreenRecordingDraft::clicksFileName(broken)), R"({"clicks":[]})");
    const QString partial = newTakeName() + QStringLiteral(".part");
    writeAll(QDir(folder()).filePath(partial), QByteArray(1000, 'p'));
    writeAll(QDir(folder()).filePath("other.txt"), "not ours to judge");

    FfmpegMediaFileProbe probe;
    ScreenRecordingLeftovers::recover(probe);

    EXPECT_EQ(takesAndCopies(folder()), listedTakes());
    const QList<ScreenRecordingDraft> drafts = ScreenRecordingDraft::readDrafts();
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts.first().fileName, opens);
    EXPECT_EQ(drafts.first().id + QStringLiteral(".mp4"), opens);
    EXPECT_NEAR(drafts.first().duration, 4.0, 0.5);
    EXPECT_EQ(drafts.last(), listed);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(ScreenRecordingDraft::clicksFileName(broken))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath("other.txt")));
}

constexpr auto kImporterRole = "take-importer";
constexpr auto kImporterSourceVariable = "VESK_TEST_IMPORTER_SOURCE";

// Imports the take named in its environment again and again until it is killed.
const bool importerRegistered = test::registerChildRole(QString::fromLatin1(kImporterRole), []() -> int {
    const QString source = qEnvironmentVariable(kImporterSourceVariable);
    for (;;)
        ScreenRecordingDraft::importTake(source, "again", 1.0, {}, std::nullopt);
});

// The importer is killed at random moments while it copies takes; after each kill the start-up clearing leaves
// no half copy, and every take in the folder is listed.
TEST_F(ScreenRecordingDraftTest, ImportsKilledAtRandomMomentsLeaveNothingUnlisted)
{
    const QString source = QDir(home.path()).filePath("big.mp4");
    writeAll(source, QByteArray(4 * 1024 * 1024, 'v'));
    FfmpegMediaFileProbe probe;
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(kImporterRole));
        environment.insert(QString::fromLatin1(kImporterSourceVariable), source);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted(60000)) << child.errorString().toStdString();
        const QDeadlineTimer patience(120000);
        while (takesAndCopies(folder()).isEmpty() && !patience.hasExpired() && child.state() == QProcess::Running)
            QThread::msleep(2);
        ASSERT_EQ(child.state(), QProcess::Running) << "the importer ended by itself: " << child.exitCode();
        QThread::usleep(QRandomGenerator::global()->bounded(200000));
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(60000));

        ScreenRecordingLeftovers::recover(probe);
        EXPECT_EQ(takesAndCopies(folder()), listedTakes()) << "round " << round;
        QStringList others = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        others.removeIf([](const QString& name) { return name == QLatin1String("drafts.json") || name.endsWith(".mp4"); });
        EXPECT_EQ(others, QStringList()) << "round " << round;
    }
}

TEST_F(ScreenRecordingDraftTest, AFileNameThatIsNotABareNameIsNeverFollowed)
{
    writeAll(QDir(home.path()).filePath("outside.mp4"), "not a take");
    ScreenRecordingDraft escaping = stored("E", 10);
    escaping.fileName = QStringLiteral("../../outside.mp4");
    ScreenRecordingDraft::saveDrafts({escaping});

    EXPECT_TRUE(ScreenRecordingDraft::loadDrafts().isEmpty());
    ScreenRecordingDraft::saveDrafts({escaping});
    ScreenRecordingDraft::deleteDraft("E");
    EXPECT_TRUE(QFileInfo::exists(QDir(home.path()).filePath("outside.mp4")));
}

// Only names of the form the program gives its takes name a file: a name Qt reads as one of its resources (the
// fuzz run's ":" name), a path, a lower-case or foreign name are no take, even with a file of that name present.
TEST_F(ScreenRecordingDraftTest, OnlyTakeNamesOfTheProgramsFormNameAFile)
{
    const QString own = takeNameOf("own");
    EXPECT_EQ(ScreenRecordingDraft::filePath(own), QDir(folder()).filePath(own));
    for (const QString& name : {QStringLiteral(":"), QStringLiteral(":qt-project.org"), QStringLiteral(":") + own,
                                QStringLiteral(":/qt-project.org/qmime/freedesktop.org.xml"), QStringLiteral("."),
                                QStringLiteral(".."), QStringLiteral("../") + own, QString(), own.toLower(),
                                own.chopped(4) + QStringLiteral(".mkv"), QStringLiteral("take.mp4"),
                                QStringLiteral("{") + own.chopped(4) + QStringLiteral("}.mp4")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ScreenRecordingDraft::filePath(name), std::nullopt);
    }
    // The fuzz run's reproducer: an index whose take is named ":" and a file of that name in the folder.
    writeAll(index(), R"([{"id":"R","title":"t","fileName":":","createdAt":1,"duration":2,"transcriptText":""}])");
    // Joined by hand: QDir takes ":" for a path of its own.
    const QString colon = folder() + QStringLiteral("/:");
    writeAll(colon, "a file named like a resource");
    EXPECT_TRUE(ScreenRecordingDraft::loadDrafts().isEmpty());
    ScreenRecordingDraft::deleteDraft("R");
    EXPECT_TRUE(QFileInfo::exists(colon));
}

TEST_F(ScreenRecordingDraftTest, AWorkspaceRoundTripsAndDeletingAnUnknownIdRewritesTheIndexUnchanged)
{
    const ScreenRecordingDraft draft = ScreenRecordingDraft::importTake(makeSource(), "t", 4.5, "words", QString("ws1"));
    ScreenRecordingDraft::deleteDraft("UNKNOWN");
    const QList<ScreenRecordingDraft> drafts = ScreenRecordingDraft::loadDrafts();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts.first().workspaceID, QString("ws1"));
    EXPECT_EQ(drafts.first().transcriptText, "words");
    EXPECT_EQ(drafts.first().fileName, draft.id + ".mp4");
    EXPECT_EQ(draft.id, draft.id.toUpper());
    ScreenRecordingDraft::deleteDraft(draft.id);
    EXPECT_TRUE(ScreenRecordingDraft::loadDrafts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(draft.fileName)));
}

}  // namespace
}  // namespace vesk
