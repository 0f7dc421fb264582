#include "ExtremeValues.h"
#include "FileMode.h"
#include "PlantedLink.h"
#include "TestHome.h"
#include "companion/MeetingPrepStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QDateTime now = QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0), Qt::UTC);
constexpr qint64 day = 86400;

QString isoDate(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODate);
}

VeskCalendarEvent event(const QDateTime& start, const QString& title, std::optional<QString> url = std::nullopt)
{
    VeskCalendarEvent e;
    e.start = isoDate(start);
    e.title = title;
    e.meeting_url = std::move(url);
    return e;
}

MeetingPrep sheet(const QString& id, const QString& title, std::optional<QDateTime> start, const QDateTime& updated)
{
    MeetingPrep prep = MeetingPrep::create(id, title, start ? isoDate(*start) : QStringLiteral("soon"),
                                           MeetingPrepTemplateID::blank, updated);
    prep.meetingStart = start;
    return prep;
}

QStringList ids(const QList<MeetingPrep>& preps)
{
    QStringList result;
    for (const MeetingPrep& p : preps)
        result << p.id;
    return result;
}

// The store's dates are UTC; a local zone far from it must change nothing.
class MeetingPrepStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_formerTZ = qgetenv("TZ");
        qputenv("TZ", "Pacific/Auckland");
    }
    void TearDown() override
    {
        if (m_formerTZ.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_formerTZ);
    }

    QString file() const { return *MeetingPrepStore::folder() + QStringLiteral("/preps.json"); }
    void writeFile(const QByteArray& bytes) const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList asideFiles() const
    {
        return QDir(*MeetingPrepStore::folder()).entryList({QStringLiteral("preps.json.corrupt-*")}, QDir::Files);
    }

    test::TestHome home;
    QByteArray m_formerTZ;
};

}  // namespace

TEST_F(MeetingPrepStoreTest, EventSheetIsCreatedOnceAndRefreshedFromTheEvent)
{
    const VeskCalendarEvent first = event(now.addDays(2), "Budget review", "https://meet.example.org/a");
    const MeetingPrep created = MeetingPrepStore::prepForEvent(first, MeetingPrepTemplateID::discovery, now);
    EXPECT_EQ(created.id, MeetingPrepEvent::prepKey(first));
    EXPECT_EQ(created.meetingStart, now.addDays(2));
    EXPECT_EQ(created.questions.size(), 5);

    MeetingPrep edited = created;
    edited.notes = "Bring numbers";
    MeetingPrepStore::save(edited, now.addSecs(60));

    VeskCalendarEvent renamedLink = first;
    renamedLink.meeting_url.reset();
    renamedLink.title = "  Budget review  ";
    const MeetingPrep again = MeetingPrepStore::prepForEvent(renamedLink, MeetingPrepTemplateID::blank, now.addSecs(120));
    EXPECT_EQ(again.notes, "Bring numbers");
    EXPECT_EQ(again.templateID, MeetingPrepTemplateID::discovery);
    EXPECT_EQ(again.questions, created.questions);
    EXPECT_EQ(again.createdAt, now);
    EXPECT_FALSE(again.meetingURL);

    const QList<MeetingPrep> stored = MeetingPrepStore::loadAll();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().updatedAt, now.addSecs(120));
    EXPECT_EQ(stored.first().notes, "Bring numbers");
}

TEST_F(MeetingPrepStoreTest, NewSheetsGoFirstAndChangedOnesKeepTheirPlace)
{
    MeetingPrepStore::save(sheet("a", "A", now, now), now);
    MeetingPrepStore::save(sheet("b", "B", now, now), now);
    MeetingPrep a = *MeetingPrepStore::find("a");
    a.notes = "changed";
    MeetingPrepStore::save(a, now.addSecs(5));
    EXPECT_EQ(ids(MeetingPrepStore::loadAll()), (QStringList{"b", "a"}));
    EXPECT_EQ(MeetingPrepStore::find("a")->notes, "changed");
    EXPECT_EQ(MeetingPrepStore::find("a")->updatedAt, now.addSecs(5));
    EXPECT_FALSE(MeetingPrepStore::find("c"));
}

TEST_F(MeetingPrepStoreTest, SheetsAreForgottenFortyFiveDaysAfterTheMeetingAndTheLastChange)
{
    struct Case {
        const char* id;
        std::optional<QDateTime> start;
        QDateTime updated;
        bool kept;
    };
    const QList<Case> cases{
        {"met 50 days ago, changed 46 days ago", now.addSecs(-50 * day), now.addSecs(-46 * day), false},
        {"met 10 days ago, changed 46 days ago", now.addSecs(-10 * day), now.addSecs(-46 * day), true},
        {"20 days ahead, changed 46 days ago", now.addSecs(20 * day), now.addSecs(-46 * day), true},
        {"no start, changed 46 days ago", std::nullopt, now.addSecs(-46 * day), false},
        {"no start, changed 44 days ago", std::nullopt, now.addSecs(-44 * day), true},
        {"met 50 days ago, changed yesterday", now.addSecs(-50 * day), now.addSecs(-day), true},
    };
    QList<MeetingPrep> all;
    for (const Case& c : cases)
        all << sheet(c.id, "t", c.start, c.updated);
    MeetingPrepStore::saveAll(all);
    // Loading and finding never prune.
    EXPECT_EQ(MeetingPrepStore::loadAll().size(), cases.size());
    EXPECT_TRUE(MeetingPrepStore::find(cases[0].id));

    MeetingPrepStore::save(sheet("fresh", "t", now, now), now);
    const QStringList kept = ids(MeetingPrepStore::loadAll());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(kept.contains(c.id), c.kept);
    }
}

TEST_F(MeetingPrepStoreTest, PreviousSheetIsAnEarlierMeetingOfTheSameTitle)
{
    MeetingPrepStore::saveAll({
        sheet("own", "Weekly sync", now.addSecs(-3600), now),
        sheet("tomorrow", "Weekly sync", now.addSecs(day), now),
        sheet("undated", "weekly SYNC", std::nullopt, now),
        sheet("last week", "  WEEKLY sync ", now.addSecs(-7 * day), now),
        sheet("two weeks", "Weekly sync", now.addSecs(-14 * day), now),
        sheet("other", "Standup", now.addSecs(-2 * day), now),
    });
    EXPECT_EQ(MeetingPrepStore::previousPrep("Weekly sync", "own", now)->id, "last week");
    EXPECT_EQ(MeetingPrepStore::previousPrep("weekly sync", "nothing", now)->id, "own");
    EXPECT_EQ(MeetingPrepStore::previousPrep("Standup", "other", now), std::nullopt);

    // An undated match counts only when no dated earlier one exists.
    MeetingPrepStore::saveAll({sheet("own", "Weekly sync", now.addSecs(-60), now),
                               sheet("tomorrow", "Weekly sync", now.addSecs(day), now),
                               sheet("undated", "weekly SYNC", std::nullopt, now)});
    EXPECT_EQ(MeetingPrepStore::previousPrep("Weekly sync", "own", now)->id, "undated");
}

TEST_F(MeetingPrepStoreTest, BlankTitleLooksNothingUpAndLeavesTheFile)
{
    writeFile("not json at all");
    EXPECT_FALSE(MeetingPrepStore::previousPrep(" \n ", "x", now));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "not json at all");
    EXPECT_TRUE(asideFiles().isEmpty());
}

// A file that does not decode keeps its bytes under another name before any write: on a parse error it reads as
// empty; one bad record or one date with a fraction costs only that record, the others read on.
TEST_F(MeetingPrepStoreTest, FileThatDoesNotDecodeIsSetAsideBeforeAnyWrite)
{
    QJsonObject good = sheet("kept", "Budget", now, now).toJson();
    QJsonObject fractional = good;
    fractional.insert("updatedAt", "2025-03-04T09:30:00.500Z");
    QJsonObject badTemplate = good;
    badTemplate.insert("templateID", "retro");
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList readable;
    };
    for (const Case& c : {Case{"not JSON", "[{\"id\": ", {}},
                          Case{"a fractional date", QJsonDocument(QJsonArray{good, fractional}).toJson(), {"kept"}},
                          Case{"an unknown template", QJsonDocument(QJsonArray{badTemplate, good}).toJson(), {"kept"}}}) {
        SCOPED_TRACE(c.name);
        for (const QString& aside : asideFiles())
            QFile::remove(*MeetingPrepStore::folder() + QLatin1Char('/') + aside);
        writeFile(c.bytes);
        EXPECT_EQ(ids(MeetingPrepStore::loadAll()), c.readable);
        MeetingPrepStore::save(sheet("new", "New", now, now), now);

        EXPECT_EQ(ids(MeetingPrepStore::loadAll()), QStringList{"new"} + c.readable);
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        QFile kept(*MeetingPrepStore::folder() + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
    }
}

TEST_F(MeetingPrepStoreTest, FileHoldsOneCompactArrayWithISODates)
{
    MeetingPrepStore::save(sheet("a", "A", now, now), now.addMSecs(400));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 1);
    EXPECT_EQ(array[0].toObject().value("updatedAt").toString(), "2025-03-04T09:30:00Z");
    EXPECT_EQ(array[0].toObject().value("meetingStart").toString(), "2025-03-04T09:30:00Z");
}

// A start the calendar gives late on the last day of the year 9999 west of UTC is the year 10000 in UTC, which the
// file cannot hold: the sheet keeps the start as given but no date, and every sheet loads again.
TEST_F(MeetingPrepStoreTest, AStartBeyondTheLastStorableDateKeepsEverySheet)
{
    MeetingPrepStore::prepForEvent(event(now.addDays(1), "Weekly sync"), MeetingPrepTemplateID::blank, now);
    VeskCalendarEvent far;
    far.start = QStringLiteral("9999-12-31T23:30:00-05:00");
    far.title = QStringLiteral("Far away");
    const MeetingPrep created = MeetingPrepStore::prepForEvent(far, MeetingPrepTemplateID::blank, now);
    EXPECT_EQ(created.meetingStart, std::nullopt);
    EXPECT_EQ(created.meetingStartRaw, far.start);

    const QList<MeetingPrep> stored = MeetingPrepStore::loadAll();
    EXPECT_EQ(stored.size(), 2);
    EXPECT_EQ(MeetingPrepStore::find(created.id), created);
    EXPECT_TRUE(asideFiles().isEmpty());
}

// One record that does not decode costs only itself: the others read, and the file as it was is kept aside once.
TEST_F(MeetingPrepStoreTest, OneBadRecordCostsOnlyItselfAndTheFileIsKeptAsideOnce)
{
    QJsonObject broken = sheet("broken", "B", now, now).toJson();
    broken.insert("meetingStart", "10000-01-01T04:30:00Z");
    const QByteArray bytes = QJsonDocument(QJsonArray{sheet("a", "A", now, now).toJson(), broken,
                                                      sheet("c", "C", std::nullopt, now).toJson()})
                                 .toJson();
    writeFile(bytes);
    EXPECT_EQ(ids(MeetingPrepStore::loadAll()), (QStringList{"a", "c"}));
    EXPECT_EQ(ids(MeetingPrepStore::loadAll()), (QStringList{"a", "c"}));
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    QFile kept(*MeetingPrepStore::folder() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
}

// Every field at the edges of what it can hold comes back as it was saved.
TEST_F(MeetingPrepStoreTest, ExtremeValuesOfEveryFieldRoundTrip)
{
    QList<MeetingPrep> sheets;
    int n = 0;
    const auto next = [&]() -> MeetingPrep& {
        sheets.append(sheet(QStringLiteral("sheet-%1").arg(n++), "T", now, now));
        return sheets.last();
    };
    for (const QDateTime& date : test::ExtremeValues::wholeSecondDates()) {
        next().createdAt = date;
        next().updatedAt = date;
        next().meetingStart = date;
    }
    for (const QString& text : test::ExtremeValues::texts()) {
        next().meetingTitle = text;
        next().meetingStartRaw = text;
        next().notes = text;
        next().meetingURL = text;
        next().links = {text, text};
        next().questions = {MeetingPrepLine{text, text, true}};
        MeetingPrep& edgeId = next();
        edgeId.id = text + QString::number(n);
    }
    next().links.clear();
    next().outcomes.clear();
    next().meetingStart.reset();
    MeetingPrepStore::saveAll(sheets);
    const QList<MeetingPrep> loaded = MeetingPrepStore::loadAll();
    ASSERT_EQ(loaded.size(), sheets.size());
    for (qsizetype i = 0; i < sheets.size(); ++i)
        EXPECT_EQ(loaded.at(i), sheets.at(i)) << i;
    EXPECT_TRUE(asideFiles().isEmpty());
}

// A link planted at the file's place is neither read nor written through.
TEST_F(MeetingPrepStoreTest, ALinkPlantedForTheFileIsNeitherReadNorWrittenThrough)
{
    const QByteArray outside = QJsonDocument(QJsonArray{sheet("outside", "Outside", now, now).toJson()}).toJson();
    const test::PlantedLink link(file(), home.path() + QStringLiteral("/outside.json"), outside);
    ASSERT_TRUE(link.planted());
    EXPECT_TRUE(MeetingPrepStore::loadAll().isEmpty());
    MeetingPrepStore::save(sheet("mine", "Mine", now, now), now);
    EXPECT_TRUE(link.outsideUntouched());
    EXPECT_EQ(ids(MeetingPrepStore::loadAll()), QStringList{"mine"});
}

TEST_F(MeetingPrepStoreTest, TheFolderAndTheFileArePrivate)
{
    MeetingPrepStore::save(sheet("mine", "Mine", now, now), now);
    EXPECT_EQ(test::fileMode(*MeetingPrepStore::folder()), test::kPrivateFolderMode);
    EXPECT_EQ(test::fileMode(file()), test::kPrivateFileMode);
}
