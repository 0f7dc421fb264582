// The draft and the offline queue on disk: round trips, order, and the files that do not read.
#include "QtPrinters.h"
#include "ExtremeValues.h"
#include "FileMode.h"
#include "PlantedLink.h"
#include "TestHome.h"
#include "core/AppPaths.h"
#include "core/ReferenceDate.h"
#include "notes/NoteDraftStore.h"
#include "notes/PendingNotesStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

class NoteStoresTest : public ::testing::Test {
protected:
    QString notesPath(const QString& name) const { return *NoteDraftStore::notesFolder() + QLatin1Char('/') + name; }
    QString queuePath() const { return notesPath(QString::fromLatin1(PendingNotesStore::fileName)); }
    QString draftPath() const { return notesPath(QStringLiteral("note-draft.json")); }

    void writeFile(const QString& path, const QByteArray& bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray readFile(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList setAside() const
    {
        return QDir(*NoteDraftStore::notesFolder()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files);
    }

    static Note note(const QString& id, const QString& time, Note::SyncStatus status = Note::SyncStatus::pending)
    {
        Note made;
        made.id = id;
        made.content = QStringLiteral("Note ") + id;
        made.createdAt = QDateTime::fromString(QStringLiteral("2026-03-05T") + time + QStringLiteral(":00Z"), Qt::ISODate);
        made.syncStatus = status;
        return made;
    }

    test::TestHome home;
};

TEST_F(NoteStoresTest, NotesRoundTripWithTheirOptionalsLeftOutWhenAbsent)
{
    Note full = note(QStringLiteral("A"), QStringLiteral("10:00"), Note::SyncStatus::failed);
    full.clientId = QStringLiteral("client-1");
    full.projectId = QStringLiteral("project-1");
    full.accountId = QStringLiteral("ws-1");
    full.source = Note::Source::spoken;
    full.createdAt = full.createdAt.addMSecs(250);
    const Note bare = note(QStringLiteral("B"), QStringLiteral("10:01"));
    PendingNotesStore::save({full, bare});

    EXPECT_EQ(PendingNotesStore::load(), (QList<Note>{full, bare}));
    const QJsonArray written = QJsonDocument::fromJson(readFile(queuePath())).array();
    ASSERT_EQ(written.size(), 2);
    const QJsonObject bareObject = written.at(1).toObject();
    EXPECT_FALSE(bareObject.contains(QStringLiteral("clientId")));
    EXPECT_FALSE(bareObject.contains(QStringLiteral("projectId")));
    EXPECT_FALSE(bareObject.contains(QStringLiteral("accountId")));
    EXPECT_EQ(written.at(0).toObject().value(QStringLiteral("source")).toString(), QStringLiteral("spoken"));
    EXPECT_EQ(written.at(0).toObject().value(QStringLiteral("syncStatus")).toString(), QStringLiteral("failed"));
    EXPECT_DOUBLE_EQ(written.at(0).toObject().value(QStringLiteral("createdAt")).toDouble(),
                     ReferenceDate::secondsSinceReference(full.createdAt));
    EXPECT_FALSE(readFile(queuePath()).contains('\n')) << "the file is written compactly";
}

TEST_F(NoteStoresTest, CountsAndListsOnlyWaitingNotesNewestFirst)
{
    EXPECT_EQ(PendingNotesStore::unsyncedCount(), 0) << "no file";
    writeFile(queuePath(), "[]");
    EXPECT_EQ(PendingNotesStore::unsyncedCount(), 0);

    PendingNotesStore::save({note(QStringLiteral("ten"), QStringLiteral("10:00")),
                             note(QStringLiteral("sent"), QStringLiteral("10:01"), Note::SyncStatus::synced),
                             note(QStringLiteral("five"), QStringLiteral("10:05"), Note::SyncStatus::failed),
                             note(QStringLiteral("two"), QStringLiteral("10:02")),
                             note(QStringLiteral("two-b"), QStringLiteral("10:02"))});
    EXPECT_EQ(PendingNotesStore::unsyncedCount(), 4);
    QStringList order;
    for (const Note& waiting : PendingNotesStore::unsyncedNotes())
        order.append(waiting.id);
    EXPECT_EQ(order, (QStringList{QStringLiteral("five"), QStringLiteral("two"), QStringLiteral("two-b"), QStringLiteral("ten")}));
    EXPECT_EQ(PendingNotesStore::load().size(), 5) << "a synced note stays until removed";
}

TEST_F(NoteStoresTest, UpsertReplacesInPlaceOrAppendsAndRemoveKeepsTheRest)
{
    PendingNotesStore::save({note(QStringLiteral("A"), QStringLiteral("10:00")), note(QStringLiteral("B"), QStringLiteral("10:01"))});
    Note again = note(QStringLiteral("A"), QStringLiteral("10:00"), Note::SyncStatus::failed);
    again.content = QStringLiteral("edited");
    PendingNotesStore::upsert(again);
    PendingNotesStore::upsert(note(QStringLiteral("C"), QStringLiteral("10:02")));
    QList<Note> queue = PendingNotesStore::load();
    ASSERT_EQ(queue.size(), 3);
    EXPECT_EQ(queue.at(0), again);
    EXPECT_EQ(queue.at(2).id, QStringLiteral("C"));

    const QByteArray before = readFile(queuePath());
    PendingNotesStore::remove(QStringLiteral("missing"));
    EXPECT_EQ(readFile(queuePath()), before);
    PendingNotesStore::remove(QStringLiteral("A"));
    queue = PendingNotesStore::load();
    ASSERT_EQ(queue.size(), 2);
    EXPECT_EQ(queue.at(0).id, QStringLiteral("B"));
}

// Every form of a queue that does not read: empty, and the file is kept aside before a write replaces it.
TEST_F(NoteStoresTest, AQueueThatDoesNotReadIsSetAsideBeforeTheNextWrite)
{
    const QByteArray good = QJsonDocument(QJsonArray{note(QStringLiteral("A"), QStringLiteral("10:00")).toJson()}).toJson();
    QByteArray badStatus = good;
    badStatus.replace("\"pending\"", "\"sent\"");
    QByteArray missingKey = good;
    missingKey.replace("\"content\"", "\"body\"");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not JSON", "[{\"id\": \"A\""},
        {"an object, not a list", "{}"},
        {"an unknown status", badStatus},
        {"a missing key", missingKey},
        {"a number for a date", QByteArray(good).replace("\"createdAt\":", "\"createdAt\":\"x\",\"y\":")},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        for (const QString& old : setAside())
            QFile::remove(notesPath(old));
        writeFile(queuePath(), bad.bytes);
        EXPECT_EQ(PendingNotesStore::unsyncedCount(), 0);
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(notesPath(aside.first())), bad.bytes);
        PendingNotesStore::upsert(note(QStringLiteral("B"), QStringLiteral("10:01")));
        EXPECT_EQ(PendingNotesStore::load().size(), 1);
        EXPECT_EQ(readFile(notesPath(setAside().first())), bad.bytes) << "the bad file survives the write";
    }
}

// A stamp beyond the dates a file of ours can hold (years 1 to 9999) is no date: the note is refused and the file
// kept, rather than the note coming back with a date the next save would write as 2001-01-01.
TEST_F(NoteStoresTest, ANoteDatedBeyondTheReadableRangeIsRefusedAndItsFileKept)
{
    for (const double stamp : {1e14, -1e14, 3e11, -7e10}) {
        SCOPED_TRACE(stamp);
        for (const QString& old : setAside())
            QFile::remove(notesPath(old));
        QJsonObject far = note(QStringLiteral("FAR"), QStringLiteral("10:00")).toJson();
        far.insert(QStringLiteral("createdAt"), stamp);
        const QByteArray bytes = QJsonDocument(QJsonArray{far}).toJson();
        writeFile(queuePath(), bytes);

        EXPECT_FALSE(PendingNotesStore::contains(QStringLiteral("FAR")));
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(notesPath(aside.first())), bytes);
    }
}

// One note that does not decode costs only itself: the others stay in the queue, and the file as it was is kept
// aside once.
TEST_F(NoteStoresTest, OneBadNoteCostsOnlyItselfAndTheQueueIsKeptAsideOnce)
{
    QJsonObject broken = note(QStringLiteral("B"), QStringLiteral("10:01")).toJson();
    broken.insert(QStringLiteral("syncStatus"), QStringLiteral("sent"));
    const QByteArray bytes = QJsonDocument(QJsonArray{note(QStringLiteral("A"), QStringLiteral("10:00")).toJson(), broken,
                                                      note(QStringLiteral("C"), QStringLiteral("10:02")).toJson()})
                                 .toJson();
    writeFile(queuePath(), bytes);
    EXPECT_EQ(PendingNotesStore::unsyncedCount(), 2);
    EXPECT_EQ(PendingNotesStore::unsyncedCount(), 2);
    const QStringList aside = setAside();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(notesPath(aside.first())), bytes);
}

// Every field of a queued note and of the draft at the edges of what it can hold comes back as it was saved.
TEST_F(NoteStoresTest, ExtremeValuesOfEveryFieldRoundTrip)
{
    QList<Note> notes;
    const auto next = [&]() -> Note& {
        notes.append(note(QString::number(notes.size()), QStringLiteral("10:00")));
        return notes.last();
    };
    QList<NoteDraft> drafts;
    for (const QDateTime& date : test::ExtremeValues::dates()) {
        next().createdAt = date;
        drafts.append(NoteDraft{QStringLiteral("x"), std::nullopt, std::nullopt, false, date});
    }
    for (const QString& text : test::ExtremeValues::texts()) {
        next().content = text;
        next().clientId = text;
        next().projectId = text;
        next().accountId = text;
        next().id = text;
        const QDateTime updated = test::ExtremeValues::dates().first();
        drafts.append(NoteDraft{text, text, text, true, updated});
    }
    PendingNotesStore::save(notes);
    EXPECT_EQ(PendingNotesStore::load(), notes);
    for (const NoteDraft& draft : drafts) {
        NoteDraftStore::save(draft);
        EXPECT_EQ(NoteDraftStore::load(), draft) << draft.content.left(40).toStdString();
    }
    EXPECT_TRUE(setAside().isEmpty());
}

// A link planted at the queue's or the draft's place is neither read nor written through, whatever it points to.
TEST_F(NoteStoresTest, ALinkPlantedForEitherFileIsNeitherReadNorWrittenThrough)
{
    const QByteArray outsideQueue = QJsonDocument(QJsonArray{note(QStringLiteral("OUT"), QStringLiteral("09:00")).toJson()}).toJson();
    const QByteArray outsideDraft = R"({"content":"outside","updatedAt":1,"usedSpokenInput":false})";
    const QString target = home.path() + QStringLiteral("/outside");
    {
        const test::PlantedLink link(queuePath(), target, outsideQueue);
        ASSERT_TRUE(link.planted());
        EXPECT_FALSE(PendingNotesStore::contains(QStringLiteral("OUT")));
        PendingNotesStore::upsert(note(QStringLiteral("A"), QStringLiteral("10:00")));
        EXPECT_TRUE(link.outsideUntouched());
        EXPECT_EQ(PendingNotesStore::load().size(), 1);
    }
    for (const QByteArray& outside : {outsideDraft, QByteArray("a file that is no JSON at all")}) {
        const test::PlantedLink link(draftPath(), target, outside);
        ASSERT_TRUE(link.planted());
        EXPECT_EQ(NoteDraftStore::load(), std::nullopt);
        NoteDraftStore::save(NoteDraft{QStringLiteral("mine"), std::nullopt, std::nullopt, false, QDateTime::currentDateTimeUtc()});
        EXPECT_TRUE(link.outsideUntouched());
        EXPECT_EQ(NoteDraftStore::load()->content, QStringLiteral("mine"));
    }
}

// Notes are the owner's alone: the folder and both files.
TEST_F(NoteStoresTest, TheFolderAndBothFilesArePrivate)
{
    PendingNotesStore::upsert(note(QStringLiteral("A"), QStringLiteral("10:00")));
    NoteDraftStore::save(NoteDraft{QStringLiteral("draft"), std::nullopt, std::nullopt, false, QDateTime::currentDateTimeUtc()});
    EXPECT_EQ(test::fileMode(*NoteDraftStore::notesFolder()), test::kPrivateFolderMode);
    EXPECT_EQ(test::fileMode(AppPaths::dataRoot()), test::kPrivateFolderMode);
    EXPECT_EQ(test::fileMode(queuePath()), test::kPrivateFileMode);
    EXPECT_EQ(test::fileMode(draftPath()), test::kPrivateFileMode);
}

TEST_F(NoteStoresTest, DraftRoundTripsAndItsBadFormsReadAsNothingAndAreSetAside)
{
    NoteDraft draft;
    draft.content = QStringLiteral("  Call the bank \n");
    draft.clientId = QStringLiteral("client-1");
    draft.usedSpokenInput = true;
    draft.updatedAt = QDateTime::fromString(QStringLiteral("2026-03-05T10:00:00.5Z"), Qt::ISODateWithMs);
    NoteDraftStore::save(draft);
    EXPECT_EQ(NoteDraftStore::load(), draft);
    EXPECT_FALSE(QJsonDocument::fromJson(readFile(draftPath())).object().contains(QStringLiteral("accountId")));

    QByteArray noSpoken = readFile(draftPath());
    noSpoken.replace(",\"usedSpokenInput\":true", "");
    writeFile(draftPath(), QByteArray());
    EXPECT_EQ(NoteDraftStore::load(), std::nullopt);
    EXPECT_TRUE(setAside().isEmpty()) << "an empty file holds nothing to keep";

    const QByteArray cases[] = {noSpoken, QByteArray("{\"content\":"), QByteArray("[]")};
    for (const QByteArray& bad : cases) {
        SCOPED_TRACE(bad.toStdString());
        for (const QString& old : setAside())
            QFile::remove(notesPath(old));
        writeFile(draftPath(), bad);
        EXPECT_EQ(NoteDraftStore::load(), std::nullopt);
        NoteDraftStore::save(draft);
        EXPECT_EQ(NoteDraftStore::load(), draft) << "the next save writes the new draft";
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(notesPath(aside.first())), bad) << "the bad draft survives the save";
    }
    NoteDraftStore::remove();
    EXPECT_FALSE(QFile::exists(draftPath()));
    NoteDraftStore::remove();
}

}  // namespace
