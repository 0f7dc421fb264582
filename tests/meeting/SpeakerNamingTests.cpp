#include "SessionFixture.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "meeting/transcript/Transcript.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "TranscriptionSessionTestAccess.h"

#include <QSignalSpy>

using namespace vesk;
using test::SessionTest;
using Status = TranscriptionSession::Status;

namespace {

const QDateTime origin = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);

TranscriptSegment segment(const QString& label, const QString& text, double seconds,
                          std::optional<qint64> them = {}, std::optional<qint64> me = {})
{
    return {{label, text, origin.addMSecs(static_cast<qint64>(seconds * 1000)), them, me}};
}

QStringList labels(const QList<TranscriptSegment>& segments)
{
    QStringList list;
    for (const auto& s : segments)
        list.append(s.speakerLabel);
    return list;
}

}  // namespace

TEST_F(SessionTest, ContactOptionsMergeClientsAndAttendees)
{
    TranscriptionSession& s = create();
    s.taskDraft().setClients({{"c1", "Acme", QString("hello@acme.test")}, {"c2", "zeta", std::nullopt},
                  {"c3", "ACME", std::nullopt}});
    s.calendar().setCalendarAttendees(
        {{"acme", "a@acme.test"}, {"Bob", ""}, {"   ", "blank@x.test"}, {"Myself", "  ME@Example.test "}},
        QString("me@example.test"));
    const QList<SpeakerContactOption> options = s.speakerContactOptions();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0], (SpeakerContactOption{"client:c1", "Acme", QString("hello@acme.test"),
                                                SpeakerContactOption::Kind::client}));
    EXPECT_EQ(options[1], (SpeakerContactOption{"attendee:Bob", "Bob", std::nullopt,
                                                SpeakerContactOption::Kind::attendee}));
    EXPECT_EQ(options[2].id, "client:c2");
}

TEST_F(SessionTest, RenamingARemoteSpeaker)
{
    TranscriptionSession& s = create();
    s.taskDraft().setClients({{"c1", "Acme Corp", std::nullopt}});
    s.calendar().setCalendarAttendees({{"Dana Lee", "dana@x.test"}}, std::nullopt);
    s.transcript().setSegments({segment("Them", "one", 0, 1), segment("Them", "two", 30, 2)});
    s.transcript().relabel(true);
    EXPECT_EQ(labels(s.transcript().segments()), (QStringList{"Them", "Them"}));  // one known speaker so far
    s.themSpeakerRegistry().registerThemSpeakerIDs(s.transcript().segments());
    s.transcript().relabel(true);
    ASSERT_EQ(labels(s.transcript().segments()), (QStringList{"Speaker 1", "Speaker 2"}));

    s.beginEditingSpeaker(9001);  // reserved numbers are never renamed
    EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
    s.beginEditingSpeaker(2);
    EXPECT_EQ(s.namingEdit().editingThemSpeakerIndex(), 2);
    EXPECT_EQ(s.namingEdit().editingThemSpeakerName(), "Speaker 2");
    EXPECT_EQ(s.namingEdit().editingSpeakerContactChoice(), "");

    s.applySpeakerContactChoice("client:unknown");
    s.applySpeakerContactChoice("bogus:c1");
    EXPECT_EQ(labels(s.transcript().segments()), (QStringList{"Speaker 1", "Speaker 2"}));

    s.applySpeakerContactChoice("client:c1");
    EXPECT_EQ(s.namingEdit().editingThemSpeakerName(), "Acme Corp");
    EXPECT_EQ(s.themSpeakerRegistry().linkedClientIDs().value(2), "c1");
    EXPECT_EQ(labels(s.transcript().segments()), (QStringList{"Speaker 1", "Acme Corp"}));

    s.applySpeakerContactChoice("");  // unlinks, keeps the name
    EXPECT_FALSE(s.themSpeakerRegistry().linkedClientIDs().contains(2));
    EXPECT_EQ(labels(s.transcript().segments()), (QStringList{"Speaker 1", "Acme Corp"}));

    s.applySpeakerContactChoice("attendee:dana@x.test");
    EXPECT_EQ(labels(s.transcript().segments()), (QStringList{"Speaker 1", "Dana Lee"}));

    // Saving with an empty name and no contact removes the custom name again.
    s.namingEdit().setEditingSpeakerContactChoice("");
    s.namingEdit().setEditingThemSpeakerName("  ");
    s.commitSpeakerRename();
    EXPECT_EQ(labels(s.transcript().segments()), (QStringList{"Speaker 1", "Speaker 2"}));
    EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
    EXPECT_EQ(s.namingEdit().editingThemSpeakerName(), "");

    s.beginEditingSpeaker(1);
    s.namingEdit().setEditingThemSpeakerName("Priya");
    s.commitSpeakerRename();
    EXPECT_EQ(labels(s.transcript().segments()), (QStringList{"Priya", "Speaker 2"}));
    s.beginEditingSpeaker(1);
    EXPECT_EQ(s.namingEdit().editingThemSpeakerName(), "Priya");
    s.cancelSpeakerEdit();
    EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
}

TEST_F(SessionTest, SavingARenameOfALinkedSpeaker)
{
    TranscriptionSession& s = create();
    s.taskDraft().setClients({{"c1", "Acme Corp", std::nullopt}});
    s.transcript().setSegments({segment("Them", "one", 0, 1), segment("Them", "two", 30, 2)});
    s.themSpeakerRegistry().registerThemSpeakerIDs(s.transcript().segments());
    s.beginEditingSpeaker(1);
    // As the picker does: it holds the choice and applies it at once.
    s.namingEdit().setEditingSpeakerContactChoice("client:c1");
    s.applySpeakerContactChoice("client:c1");
    s.commitSpeakerRename();
    EXPECT_EQ(labels(s.transcript().segments()), (QStringList{"Acme Corp", "Speaker 2"}));

    // Reopened, the link is offered again; keeping the contact's name keeps the link.
    s.beginEditingSpeaker(1);
    EXPECT_EQ(s.namingEdit().editingSpeakerContactChoice(), "client:c1");
    s.commitSpeakerRename();
    EXPECT_EQ(s.themSpeakerRegistry().linkedClientIDs().value(1), "c1");

    // A name typed over the contact's is applied and the link dropped.
    s.beginEditingSpeaker(1);
    s.namingEdit().setEditingThemSpeakerName("Jordan from Acme");
    s.commitSpeakerRename();
    EXPECT_EQ(labels(s.transcript().segments()), (QStringList{"Jordan from Acme", "Speaker 2"}));
    EXPECT_FALSE(s.themSpeakerRegistry().linkedClientIDs().contains(1));
}

TEST_F(SessionTest, MergeWindowFollowsTheSpeakerLabelsSetting)
{
    struct Row { bool labelsOn; int merged; };
    const Row rows[] = {{false, 1}, {true, 2}};
    for (const Row& row : rows) {
        SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, row.labelsOn);
        TranscriptionSession& s = create();
        s.transcript().setSegments({segment("Me", "we start with the budget", 0), segment("Me", "then the hiring plan", 60)});
        const QUuid firstID = s.transcript().segments().first().id;
        s.transcript().coalesce();
        ASSERT_EQ(s.transcript().segments().size(), row.merged) << row.labelsOn;
        EXPECT_EQ(s.transcript().segments().first().id, firstID);  // a row keeps its first segment's identifier
        EXPECT_EQ(s.transcript().segments().first().date, origin);
        session.reset();
    }
}

TEST_F(SessionTest, CanSyncTable)
{
    TranscriptionSession& s = create();
    s.taskDraft().setWorkspaces({{"w-work", "acme", "Acme", "work"}, {"w-home", "me", "Home", "personal"}});
    struct Row { bool segments; TranscriptionSession::SyncState sync; Status status; QString workspace; QString client;
                 bool canSync; const char* why; };
    using Sync = TranscriptionSession::SyncState;
    const Row rows[] = {
        {true, Sync::idle(), Status::paused(), "w-work", "c1", true, "everything in place"},
        {false, Sync::idle(), Status::paused(), "w-work", "c1", false, "no segments"},
        {true, Sync::syncing(), Status::paused(), "w-work", "c1", false, "already syncing"},
        {true, Sync::failed("x"), Status::recording(), "w-work", " c1 ", true, "after a failure, while recording"},
        {true, Sync::idle(), Status::loadingModel(), "w-work", "c1", false, "model loading"},
        {true, Sync::idle(), Status::idle(), "w-none", "c1", false, "unknown workspace"},
        {true, Sync::idle(), Status::idle(), "w-work", "  ", false, "no client"},
        {true, Sync::idle(), Status::idle(), "w-home", "c1", false, "workspace without clients"},
    };
    for (const Row& row : rows) {
        s.transcript().setSegments(row.segments ? QList<TranscriptSegment>{segment("Me", "hello", 0)} : QList<TranscriptSegment>{});
        TranscriptionSessionTestAccess::setSyncState(s, row.sync);
        TranscriptionSessionTestAccess::setStatus(s, row.status);
        s.taskDraft().setSelectedWorkspacePickerID(row.workspace);
        s.taskDraft().setSelectedClientPickerID(row.client);
        EXPECT_EQ(s.canSync(), row.canSync) << row.why;
    }
    EXPECT_EQ(TaskDraft::trimmedPickerID("  c1 \n"), QString("c1"));
    EXPECT_FALSE(TaskDraft::trimmedPickerID(" \t").has_value());
}

// A saved meeting's lines fill the registries with the names and numbers they show: relabelled, every line keeps
// its label, and a speaker found afterwards takes a number no line holds.
TEST(SavedSpeakerLabels, LinesKeepTheirLabelsWhenTheRegistriesAreRefilledFromThem)
{
    const struct {
        const char* name;
        QList<TranscriptSegment> lines;
        QString newcomer;  // the label of a system-audio speaker found afterwards
    } cases[] = {
        {"a renamed speaker beside a numbered one",
         {segment("Me", "a", 0, {}, 1), segment("Ana", "b", 2, 2), segment("Speaker 2", "c", 4, 3)}, "Speaker 1"},
        {"the microphone numbered first",
         {segment("Speaker 1", "a", 0, {}, 2), segment("Speaker 2", "b", 2, 1), segment("Speaker 3", "c", 4, 2)},
         "Speaker 4"},
        {"labels only like numbers are names",
         {segment("Speaker 1a", "a", 0, 1), segment("speaker 2", "b", 2, 2), segment("Speaker 3", "c", 4, 3)},
         "Speaker 1"},
        {"one speaker each side", {segment("Me", "a", 0, {}, 1), segment("Them", "b", 2, 1)}, "Speaker 1"},
        {"a line without numbers keeps its label", {segment("Them 2", "a", 0), segment("Speaker 5", "b", 2, 1),
                                                    segment("Speaker 6", "c", 4, 2)},
         "Speaker 1"},
        {"a leading zero is a name", {segment("Speaker 07", "a", 0, 1), segment("Speaker 1", "b", 2, 2)}, "Speaker 2"},
        {"a number too large is a name",
         {segment("Speaker 99999999999999999999", "a", 0, 1), segment("Speaker 2", "b", 2, 2)}, "Speaker 1"},
        {"a microphone speaker's name", {segment("Speaker 007", "a", 0, {}, 2), segment("Speaker 1", "b", 2, 1)},
         "Speaker 2"},
        {"the only remote speaker keeps its number", {segment("Speaker 3", "a", 0, 4)}, "Speaker 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto numbering = std::make_shared<SpeakerNumbering>();
        ThemSpeakerRegistry them(ThemSpeakerRegistry::themLabel, numbering);
        ThemSpeakerRegistry me(ThemSpeakerRegistry::meLabel, numbering);
        // Numbers and names of a meeting shown before, which the refill replaces.
        them.setCustomName(1, QStringLiteral("Someone before"));
        EXPECT_EQ(me.label(2, 0), QStringLiteral("Speaker 1"));
        const std::optional<TranscriptPersistence> noFiles;
        Transcript transcript(me, them, noFiles);
        SavedSpeakerLabels::refill(c.lines, me, them);
        transcript.setSegments(c.lines);
        transcript.registerAndRelabelSpeakers();
        EXPECT_EQ(labels(transcript.segments()), labels(c.lines));
        const qint64 found = them.nextSpeakerID();
        them.registerSpeakerIDs({found, 1, 2});
        EXPECT_EQ(them.label(found, 0), c.newcomer);
    }
}

TEST(SavedSpeakerLabels, ANameIsAnyLabelButThemMeAndANumberedSpeaker)
{
    for (const char* label : {"Them", "Me", "Speaker 1", "Speaker 12", "Speaker 8999"})
        EXPECT_FALSE(SavedSpeakerLabels::isCustomName(QString::fromUtf8(label))) << label;
    // Only a number the program writes is one: none with a leading zero, none it cannot give a speaker.
    for (const char* label : {"Ana", "Speaker", "Speaker 1a", "speaker 1", "Them 2", "Speaker  1", "Me too", "Speaker -1",
                              "Speaker 0", "Speaker 07", "Speaker 9000", "Speaker 99999999999999999999"})
        EXPECT_TRUE(SavedSpeakerLabels::isCustomName(QString::fromUtf8(label))) << label;
}
