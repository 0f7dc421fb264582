// The meeting's sync to the web service, the client suggestion and the manual re-transcription, on the session,
// against the local fake web service and a scripted recogniser.
#include "EventLoop.h"
#include "FileTraffic.h"
#include "GuiHeartbeat.h"
#include "FakeClock.h"
#include "CheckpointsReadInFull.h"
#include "FakeRecorderAccount.h"
#include "HistoryWriteWatch.h"
#include "QtPrinters.h"
#include "RefusedFileWrites.h"
#include "SegmentTexts.h"
#include "MeetingAudioFixtures.h"
#include "SentLineVariants.h"
#include "ScriptedRecognizer.h"
#include "SessionServiceFixture.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/ReferenceDate.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/history/WeighedWords.h"
#include "meeting/base/MeetingID.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/base/ProgressText.h"
#include "meeting/session/SyncSettlements.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meetingwindow/MeetingPaneRules.h"
#include "meetingwindow/StatusBanners.h"
#include "platform/SecretStore.h"
#include "platform/SleepInhibitor.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "TranscriptionSessionTestAccess.h"

#include <QDir>
#include <thread>
#include <QFile>
#include <unistd.h>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QCoroTimer>

using namespace vesk;
using vesk::test::textsOf;

namespace vesk {
// Readable failures: the kind and the text of a sync state, of a banner.
void PrintTo(const SessionSyncState& state, std::ostream* out)
{
    *out << "sync state " << int(state.kind()) << " \"" << state.text().toStdString() << "\" "
         << state.detailPath().value_or(QStringLiteral("-")).toStdString();
}
void PrintTo(const StatusBanner& banner, std::ostream* out)
{
    *out << "banner " << int(banner.kind) << " \"" << banner.text.toStdString() << "\""
         << (banner.offersCancel ? " with Cancel" : "");
}
}  // namespace vesk
using namespace std::chrono_literals;
namespace Fake = test::FakeRecorderAccount;
using test::RecordedRequest;
using test::ScriptedResponse;

namespace {

// Forty lines of two remote speakers taking turns 20 s apart, ten minutes ago, each saying `textOf(i)`.
template <typename TextOf>
QList<TranscriptSegment> twoSpeakersTakingTurns(TextOf textOf)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    QList<TranscriptSegment> lines;
    for (int i = 0; i < 40; ++i) {
        TranscriptSegment line;
        line.themSpeakerIndex = 2 + i % 2;
        line.speakerLabel = QStringLiteral("Speaker %1").arg(1 + i % 2);
        line.text = textOf(i);
        line.date = start.addSecs(i * 20);
        lines.append(line);
    }
    return lines;
}

QList<TranscriptSegment> spoken(const QDateTime& start, const QList<std::pair<QString, QString>>& lines)
{
    QList<TranscriptSegment> segments;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        TranscriptSegment s;
        s.speakerLabel = lines[i].first;
        s.text = lines[i].second;
        s.date = start.addMSecs(1500 * (i + 1));
        segments.append(s);
    }
    return segments;
}

// Sound that is loud throughout, so the saved-audio pass hands every window to the recogniser.
QByteArray loudPCM(double seconds)
{
    QVector<float> samples(qsizetype(seconds * 16000));
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = (i / 8) % 2 ? 0.4f : -0.4f;
    return test::toPCM(samples);
}

QStringList persistedTexts(const QList<PersistedTranscriptSegment>& segments)
{
    QStringList texts;
    for (const PersistedTranscriptSegment& segment : segments)
        texts.append(segment.text);
    return texts;
}

// Lines as the files and the history hold them, readable in a failure: speaker, text and milliseconds.
QStringList describedLines(const QList<PersistedTranscriptSegment>& lines)
{
    QStringList described;
    for (const PersistedTranscriptSegment& line : lines)
        described.append(QStringLiteral("%1: %2 @%3")
                             .arg(line.speakerLabel, line.text)
                             .arg(ReferenceDate::secondsSinceReference(line.date), 0, 'f', 3));
    return described;
}

QStringList describedLines(const QList<TranscriptSegment>& lines)
{
    return describedLines(PersistedTranscriptSegment::fromSegments(lines));
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

class SessionSyncTest : public test::SessionServiceTest {
protected:
    void SetUp() override
    {
        test::SessionServiceTest::SetUp();
        Fake::serve(web);
        // The relabel stage needs the diarization models; these tests are about what surrounds it.
        SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, false);
    }

    void TearDown() override
    {
        if (session)
            test::runTask(session->liveCapture().captureIdle());
        test::SessionServiceTest::TearDown();
        SpeechEngines::install({});
    }

    // A signed-in session whose meeting is filed under the work workspace and its client.
    TranscriptionSession& signedInWithClient()
    {
        TranscriptionSession& s = createSignedIn();
        test::runTask(s.taskDraft().loadWorkspaces());
        EXPECT_EQ(s.taskDraft().selectedWorkspacePickerID(), Fake::workWorkspaceID);
        const std::optional<VeskWorkspace> workspace = s.taskDraft().selectedWorkspace();
        test::runTask(s.taskDraft().loadClients(workspace, false));
        s.taskDraft().setSelectedClientPickerID(Fake::clientID);
        return s;
    }

    // A paused saved meeting on screen: its transcript, its segment file and three seconds of microphone audio.
    static TranscriptPersistence savedMeetingOnScreen(TranscriptionSession& s, const QList<TranscriptSegment>& segments)
    {
        std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
        if (!files)
            throw std::runtime_error("no Recordings folder");
        test::writeBytes(files->micPCMPath(), loudPCM(3));
        files->rewriteSegments(PersistedTranscriptSegment::fromSegments(segments));
        TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, files->meetingID());
        s.run().setRecordedAt(segments.isEmpty() ? QDateTime::currentDateTimeUtc() : segments.first().date.addSecs(-1));
        s.transcript().setSegments(segments);
        TranscriptionSessionTestAccess::setStatus(s, SessionStatus::paused());
        return *files;
    }

    // The same meeting opened into the session through a re-transcription that finds no speech model, which
    // keeps the transcript it had and the audio, and gives the session the meeting's files.
    TranscriptPersistence openSavedMeeting(TranscriptionSession& s, const QList<TranscriptSegment>& segments)
    {
        const TranscriptPersistence files = savedMeetingOnScreen(s, segments);
        files.writeCheckpoint(TranscriptCheckpoint{});
        test::runTask(s.finisher().retranscribeSavedAudio());
        EXPECT_EQ(s.run().id(), files.meetingID());
        EXPECT_EQ(textsOf(s.transcript().segments()), textsOf(segments));
        EXPECT_TRUE(s.run().files().has_value());
        return files;
    }

    // A meeting just recorded and stopped, re-transcribed into other words, whose review after the re-transcription
    // is held for 10 minutes of the fake clock. Call before the session is created.
    void holdTheReviewAfterARetranscription()
    {
        clock.emplace();
        const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
        script->standing =
            test::ScriptedAnswer::text(QStringLiteral("we agreed to send the budget report to finance on monday"));
        recorder.writesReviews = true;
        recorder.reviewTakes = std::chrono::minutes(10);
    }

    struct HeldReview {
        TranscriptPersistence files;
        // Ends with the review.
        std::shared_ptr<test::PendingTask> retranscription;
        QStringList chosen;
    };
    // Starts the re-transcription of a meeting that said "what was said live" and returns once its transcript is
    // chosen and the review after it asked for; none (with the failure added) when that never came.
    std::optional<HeldReview> retranscribeUntilTheReview(TranscriptionSession& s)
    {
        s.wire({.companions = recordingCompanions()});
        const TranscriptPersistence files =
            savedMeetingOnScreen(s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", "what was said live"}}));
        // The meeting just recorded and stopped, not one opened from the history.
        TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, std::nullopt);
        s.run().adoptID(files.meetingID());

        auto retranscription = test::startTask(s.finisher().retranscribeSavedAudio());
        test::waitUntil([&] { return retranscription->done || !recorder.reviewedEntries.isEmpty(); },
                        std::chrono::seconds(60));
        if (recorder.reviewedEntries.isEmpty()) {
            ADD_FAILURE() << "the review after the re-transcription was never asked for; shown: "
                          << textsOf(s.transcript().segments()).join('|').toStdString() << " status message: "
                          << s.run().processingStatusMessage().value_or(QString()).toStdString();
            return std::nullopt;
        }
        const QStringList chosen = textsOf(s.transcript().segments());
        if (chosen == QStringList{"what was said live"} || persistedTexts(files.loadSegments()) != chosen) {
            ADD_FAILURE() << "the re-transcription's transcript was not chosen: shown "
                          << chosen.join('|').toStdString() << ", segment file "
                          << persistedTexts(files.loadSegments()).join('|').toStdString();
            return std::nullopt;
        }
        return HeldReview{files, retranscription, chosen};
    }

    struct RefusedRetranscription {
        TranscriptPersistence files;
        QStringList before;
        QStringList chosen;
    };
    // A saved meeting re-transcribed while the history refuses its lines file, then left with "Done"; the history
    // keeps the lines it was opened with, and the meeting's files the ones the re-transcription chose.
    static std::optional<RefusedRetranscription> doneAfterARetranscriptionTheHistoryRefused(TranscriptionSession& s);

    // Recognition through scripted recognisers, with the dictation model counting as installed.
    std::shared_ptr<test::RecognizerScript> installRecogniser()
    {
        test::installSpeechModel(QString::fromLatin1(ModelPaths::dictationVariant));
        auto script = std::make_shared<test::RecognizerScript>();
        SpeechEngines::install({std::make_shared<test::ScriptedRecognizerFactory>(script), nullptr,
                                [] { return std::optional<qint64>(); }});
        return script;
    }

    QList<RecordedRequest> syncRequests() const { return requestsFor(Fake::syncPath); }

    // Presses Sync on the meeting on screen with the service holding its answer (a success unless `answer` says
    // otherwise) until `web.releaseHeld()`; returns once the request is out.
    std::shared_ptr<test::PendingTask> syncHeldOut(
        TranscriptionSession& s,
        ScriptedResponse answer = ScriptedResponse::json(201, Fake::syncAnswer(Fake::recordID, Fake::detailPath)))
    {
        answer.held = true;
        web.respondOnce("POST", Fake::syncPath, answer);
        auto pending = test::startTask(s.syncTranscript(false));
        EXPECT_TRUE(test::waitUntil([&] { return !syncRequests().isEmpty(); }, 30s)) << "the sync was not sent";
        return pending;
    }

    // Outlives the session, whose finished work may still hold sleepers of it.
    std::optional<test::FakeClock> clock;

    // Answers a request for the finishing's sleep inhibition only after five seconds of the shared clock.
    class SlowSleepInhibitor final : public SleepInhibitor {
    public:
        QCoro::Task<std::unique_ptr<SleepInhibition>> inhibitIdleSleep(QString) override
        {
            co_await Clock::shared().sleepFor(std::chrono::seconds(5));
            co_return std::unique_ptr<SleepInhibition>();
        }
    };
    SlowSleepInhibitor slowInhibitor;
};

TEST_F(SessionSyncTest, ASyncSendsTheMeetingAndThenDropsItsFiles)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-03-02T10:00:00.000Z"), Qt::ISODateWithMs);
    const TranscriptPersistence files =
        openSavedMeeting(s, spoken(start, {{"Me", "the budget is approved"}, {"Them", "send it to finance"}}));
    s.run().setRecordedAt(start);
    s.run().setTitle(QStringLiteral(" Budget review "));
    s.run().setMeetingDate(QStringLiteral("2 March 2026"));
    ASSERT_TRUE(s.canSync());
    ASSERT_TRUE(exists(files.micPCMPath()));
    ASSERT_TRUE(exists(files.segmentsPath()));

    test::runTask(s.syncTranscript(false));
    ASSERT_EQ(syncRequests().size(), 1);
    const RecordedRequest request = syncRequests().constFirst();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer ") + test::sessionTestToken);
    const QJsonObject expected{
        {"content", "Me: the budget is approved\nThem: send it to finance"},
        {"title", "Budget review"},
        {"recorded_at", "2026-03-02T10:00:00.000Z"},
        {"duration_seconds", 0},
        {"meeting_date", "2 March 2026"},
        {"client_id", Fake::clientID},
        {"account_id", Fake::workWorkspaceID},
        {"segments", QJsonArray{QJsonObject{{"speaker", "Me"}, {"text", "the budget is approved"}, {"start_ms", 1500}},
                                QJsonObject{{"speaker", "Them"}, {"text", "send it to finance"}, {"start_ms", 3000}}}},
    };
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), expected);

    // The record is remembered, the meeting settles, and every file of the meeting is gone.
    EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
    EXPECT_TRUE(s.hasSyncedThisTranscript());
    EXPECT_EQ(s.status(), SessionStatus::idle());
    EXPECT_FALSE(s.run().files().has_value());
    for (const QString& path : {files.micPCMPath(), files.themPCMPath(), files.segmentsPath(), files.checkpointPath()})
        EXPECT_FALSE(exists(path)) << path.toStdString();
    EXPECT_EQ(textsOf(s.transcript().segments()), (QStringList{"the budget is approved", "send it to finance"}));

    // The history entry is synced, with the record's path and the workspace and client it was filed under.
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(files.meetingID());
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->synced);
    EXPECT_EQ(entry->detailPath, Fake::detailPath);
    EXPECT_EQ(entry->workspaceID, Fake::workWorkspaceID);
    EXPECT_EQ(entry->clientID, Fake::clientID);
    ASSERT_FALSE(s.finisher().meetingHistory().isEmpty());
    EXPECT_TRUE(s.finisher().meetingHistory().constFirst().synced);

    // The usage was refreshed after the sync, and the choice is remembered for the next meeting.
    EXPECT_EQ(requestsFor(Fake::usagePath).size(), 1);
    ASSERT_TRUE(s.account().usageSummary().has_value());
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::lastWorkspaceID), Fake::workWorkspaceID);
    EXPECT_EQ(AppSettings::recentClientIDs(Fake::workWorkspaceID), QStringList{Fake::clientID});
    const std::optional<QUrl> link = s.syncedRecordURL(web.baseUrl().toString());
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(*link, QUrl(web.baseUrl().toString() + Fake::detailPath));

    // A synced meeting goes again only when asked to.
    test::runTask(s.syncTranscript(false));
    EXPECT_EQ(syncRequests().size(), 1);
    EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
    test::runTask(s.syncTranscript(true));
    EXPECT_EQ(syncRequests().size(), 2);
}

// A sync whose history copy the disk refuses keeps the meeting's files: they are its only copy on this computer.
TEST_F(SessionSyncTest, ASyncWhoseHistoryCopyIsRefusedKeepsTheMeetingsFiles)
{
    TranscriptionSession& s = signedInWithClient();
    const TranscriptPersistence files = openSavedMeeting(
        s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", "the budget is approved"}, {"Them", "send it to finance"}}));
    ASSERT_TRUE(s.canSync());
    {
        const test::RefusedFileWrites full(QStringLiteral("MeetingHistory/") + files.meetingID()
                                           + QStringLiteral("-segments.jsonl"));
        test::runTask(s.syncTranscript(false));
        EXPECT_GE(full.refused(), 1);
    }
    ASSERT_EQ(syncRequests().size(), 1);
    EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
    for (const QString& path : {files.micPCMPath(), files.segmentsPath(), files.checkpointPath()})
        EXPECT_TRUE(exists(path)) << "deleted: " << path.toStdString();
    EXPECT_EQ(persistedTexts(files.loadSegments()), (QStringList{"the budget is approved", "send it to finance"}));
}

TEST_F(SessionSyncTest, ARecordPathThatIsAFullAddressGivesNoLink)
{
    TranscriptionSession& s = signedInWithClient();
    openSavedMeeting(s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", "hello"}}));
    web.respondOnce("POST", Fake::syncPath,
                    ScriptedResponse::json(201, Fake::syncAnswer(QStringLiteral("rec-9"),
                                                                 QStringLiteral("https://elsewhere.example/x"))));
    test::runTask(s.syncTranscript(false));
    EXPECT_EQ(s.syncState().kind(), SessionSyncState::Kind::success);
    EXPECT_FALSE(s.syncedRecordURL(web.baseUrl().toString()).has_value());
}

struct FailureCase {
    const char* name;
    int status;
    QByteArray body;
    QString message;
    bool usageReplaced;
};

TEST_F(SessionSyncTest, AFailedSyncSaysWhyAndKeepsEverything)
{
    const std::vector<FailureCase> cases{
        {"server error", 500, R"({"error":"database down"})", QStringLiteral("Vesk error (500): database down"), false},
        {"monthly limit", 429,
         R"({"error":"Monthly recording limit reached.","usage":{"tier":"free","period":"2026-03","duration_seconds":3000,"remaining":{"duration_seconds":0},"limits":{"max_duration_seconds_per_month":3000}}})",
         QStringLiteral("Monthly recording limit reached."), true},
        {"bad token", 401, R"({"error":"Unauthorized"})", QStringLiteral("Invalid token — regenerate in Vesk personal settings (Desktop recorder)."),
         false},
    };
    TranscriptionSession& s = signedInWithClient();
    const TranscriptPersistence files = openSavedMeeting(s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", "hello"}}));
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        s.account().setUsageSummary(std::nullopt);
        web.respondOnce("POST", Fake::syncPath, ScriptedResponse::json(c.status, c.body));
        test::runTask(s.syncTranscript(false));
        EXPECT_EQ(syncRequests().size(), 1);
        EXPECT_EQ(s.syncState(), SessionSyncState::failed(c.message));
        EXPECT_FALSE(s.hasSyncedThisTranscript());
        EXPECT_EQ(s.account().usageSummary().has_value(), c.usageReplaced);
        EXPECT_TRUE(requestsFor(Fake::usagePath).isEmpty());
        EXPECT_TRUE(exists(files.micPCMPath()));
        EXPECT_TRUE(exists(files.segmentsPath()));
        EXPECT_EQ(s.run().files().has_value(), true);
        EXPECT_EQ(s.status(), SessionStatus::paused());
        const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(files.meetingID());
        ASSERT_TRUE(entry.has_value());
        EXPECT_FALSE(entry->synced);
    }
}

TEST_F(SessionSyncTest, RefusalsBeforeAnyRequest)
{
    // Without a stored token: the sentence that sends the user to the settings.
    TranscriptionSession& s = create();
    s.taskDraft().setWorkspaces({VeskWorkspace{Fake::workWorkspaceID, "w", "Work", "work"}});
    s.taskDraft().setSelectedWorkspacePickerID(Fake::workWorkspaceID);
    s.taskDraft().setSelectedClientPickerID(Fake::clientID);
    s.transcript().setSegments(spoken(QDateTime::currentDateTimeUtc(), {{"Me", "hello"}}));
    test::runTask(s.syncTranscript(false));
    EXPECT_EQ(s.syncState(), SessionSyncState::failed(MeetingTexts::noAPIToken));
    EXPECT_EQ(s.syncState().text(), QStringLiteral("Vesk API token not set. Sign in to Vesk in Settings (Ctrl+,)."));

    // The workspace goes away while the token is read: nothing is sent.
    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, test::sessionTestToken));
    TranscriptionSessionTestAccess::setSyncState(s, SessionSyncState::idle());
    auto pending = test::startTask(s.syncTranscript(false));
    s.taskDraft().setWorkspaces({});
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 30s));
    EXPECT_EQ(s.syncState(), SessionSyncState::failed(QStringLiteral("Choose a workspace to sync into.")));

    // Nothing to file under: a workspace without clients, no client, or no transcript. Nothing changes.
    struct Blocked {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Blocked> blocked{
        {"personal workspace",
         [&] {
             s.taskDraft().setWorkspaces({VeskWorkspace{Fake::personalWorkspaceID, "p", "Personal", "personal"}});
             s.taskDraft().setSelectedWorkspacePickerID(Fake::personalWorkspaceID);
         }},
        {"kind with a capital",
         [&] { s.taskDraft().setWorkspaces({VeskWorkspace{Fake::workWorkspaceID, "w", "Work", "Work"}}); }},
        {"no client", [&] { s.taskDraft().setSelectedClientPickerID(QStringLiteral("  ")); }},
        {"no transcript", [&] { s.transcript().setSegments({}); }},
    };
    for (const Blocked& b : blocked) {
        SCOPED_TRACE(b.name);
        s.taskDraft().setWorkspaces({VeskWorkspace{Fake::workWorkspaceID, "w", "Work", "work"}});
        s.taskDraft().setSelectedWorkspacePickerID(Fake::workWorkspaceID);
        s.taskDraft().setSelectedClientPickerID(Fake::clientID);
        s.transcript().setSegments(spoken(QDateTime::currentDateTimeUtc(), {{"Me", "hello"}}));
        TranscriptionSessionTestAccess::setStatus(s, SessionStatus::idle());
        TranscriptionSessionTestAccess::setSyncState(s, SessionSyncState::idle());
        b.arrange();
        EXPECT_FALSE(s.canSync());
        test::runTask(s.syncTranscript(true));
        EXPECT_EQ(s.syncState(), SessionSyncState::idle());
    }
    EXPECT_TRUE(syncRequests().isEmpty());
}

// Sync A, start B, then A's answer arrives: B keeps its state and its files; A's entry records the sync.
TEST_F(SessionSyncTest, ALateAnswerDoesNotTouchTheNextMeeting)
{
    TranscriptionSession& s = signedInWithClient();
    const TranscriptPersistence first = openSavedMeeting(s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", "meeting a"}}));
    ScriptedResponse slow = ScriptedResponse::json(201, Fake::syncAnswer(Fake::recordID, Fake::detailPath));
    slow.delay = 3s;
    web.respondOnce("POST", Fake::syncPath, slow);
    auto pending = test::startTask(s.syncTranscript(false));
    ASSERT_TRUE(test::waitUntil([&] { return !syncRequests().isEmpty(); }, 30s));
    ASSERT_EQ(s.syncState(), SessionSyncState::syncing());

    // The next meeting: its transcript on screen and recording.
    s.resetForNewMeeting();
    const TranscriptPersistence second = openSavedMeeting(s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", "meeting b"}}));
    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::recording());
    ASSERT_FALSE(pending->done) << "the answer came before the next meeting began";

    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
    EXPECT_EQ(s.status(), SessionStatus::recording());
    EXPECT_EQ(s.syncState(), SessionSyncState::idle());
    EXPECT_FALSE(s.hasSyncedThisTranscript());
    EXPECT_EQ(s.run().id(), second.meetingID());
    ASSERT_TRUE(s.run().files().has_value());
    EXPECT_TRUE(exists(second.micPCMPath()));
    EXPECT_TRUE(exists(second.segmentsPath()));
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"meeting b"});
    // Meeting A was synced: its entry says so and its files are gone.
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(first.meetingID());
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->synced);
    EXPECT_EQ(entry->detailPath, Fake::detailPath);
    EXPECT_FALSE(exists(first.micPCMPath()));
    EXPECT_FALSE(exists(first.segmentsPath()));
    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::paused());
}

// A meeting in the history, filed under the work workspace and its client, with its lines and no files.
MeetingHistoryEntry savedInHistory(const QString& text)
{
    const QString id = MeetingID::create();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    MeetingHistoryStore::writeSegments(
        PersistedTranscriptSegment::fromSegments(spoken(start, {{"Me", text}})), id);
    MeetingHistoryEntry entry;
    entry.id = id;
    entry.title = text;
    entry.startedAt = start;
    entry.updatedAt = start;
    entry.durationSeconds = 60;
    entry.workspaceID = Fake::workWorkspaceID;
    entry.clientID = Fake::clientID;
    MeetingHistoryStore::mergeEntry(entry);
    return entry;
}

// A sync whose request is out shows as syncing when its meeting is opened again, so no press sends it twice; its
// answer, held meanwhile, then shows there.
TEST_F(SessionSyncTest, AMeetingWhoseSyncIsOutOpensAsSyncing)
{
    struct Case {
        const char* name;
        ScriptedResponse answer;
        SessionSyncState shown;
        bool synced;
    };
    const std::vector<Case> cases{
        {"success", ScriptedResponse::json(201, Fake::syncAnswer(Fake::recordID, Fake::detailPath)),
         SessionSyncState::success(Fake::recordID, Fake::detailPath), true},
        {"failure", ScriptedResponse::json(500, R"({"error":"database down"})"),
         SessionSyncState::failed(QStringLiteral("Vesk error (500): database down")), false},
    };
    TranscriptionSession& s = signedInWithClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        const MeetingHistoryEntry first = savedInHistory(QStringLiteral("meeting a"));
        const MeetingHistoryEntry second = savedInHistory(QStringLiteral("meeting b"));
        s.openHistoryMeeting(first);
        ASSERT_TRUE(s.canSync());
        auto pending = syncHeldOut(s, c.answer);

        s.openHistoryMeeting(second);
        EXPECT_EQ(s.syncState(), SessionSyncState::idle());
        s.openHistoryMeeting(*MeetingHistoryStore::entry(first.id));
        EXPECT_EQ(s.syncState(), SessionSyncState::syncing());
        EXPECT_FALSE(s.canSync());
        test::runTask(s.syncTranscript(false));

        web.releaseHeld();
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
        test::settle();
        EXPECT_EQ(syncRequests().size(), 1);
        EXPECT_EQ(s.viewingHistoryMeetingID(), first.id);
        EXPECT_EQ(s.syncState(), c.shown);
        EXPECT_EQ(s.hasSyncedThisTranscript(), c.synced);
        if (!c.synced) {
            EXPECT_TRUE(s.canSync()) << "Sync is offered again after the failure";
        }
        EXPECT_EQ(MeetingHistoryStore::entry(first.id).value_or(MeetingHistoryEntry{}).synced, c.synced);
    }
}

// A meeting in the history with its files still there: three seconds of microphone audio, its lines in the segment
// file, the checkpoint (its lines recognised from all of that audio) and the history, filed under the work workspace
// and `clientID` (none: the entry names none).
MeetingHistoryEntry savedWithFiles(const QList<TranscriptSegment>& lines, const std::optional<QString>& clientID)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
    if (!files)
        throw std::runtime_error("no Recordings folder");
    const QDateTime start = lines.first().date.addSecs(-1);
    test::writeBytes(files->micPCMPath(), loudPCM(3));
    files->rewriteSegments(PersistedTranscriptSegment::fromSegments(lines));
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = files->meetingID();
    checkpoint.startedAt = start;
    checkpoint.durationSeconds = 3;
    checkpoint.title = QStringLiteral("Budget review");
    checkpoint.segments = PersistedTranscriptSegment::fromSegments(lines);
    checkpoint.meTranscribedSamples = TranscriptPersistence::sampleCount(files->micPCMPath());
    checkpoint.themTranscribedSamples = 0;
    checkpoint.updatedAt = QDateTime::currentDateTimeUtc();
    files->writeCheckpoint(checkpoint);
    MeetingHistoryStore::writeSegments(checkpoint.segments, files->meetingID());
    MeetingHistoryEntry entry;
    entry.id = files->meetingID();
    entry.title = checkpoint.title;
    entry.startedAt = start;
    entry.updatedAt = start;
    entry.durationSeconds = 3;
    entry.workspaceID = Fake::workWorkspaceID;
    entry.clientID = clientID;
    MeetingHistoryStore::mergeEntry(entry);
    return entry;
}

// Each line as "label: text", to compare what the screen and each file hold.
template <typename Lines>
QStringList labelled(const Lines& lines)
{
    QStringList described;
    for (const auto& line : lines)
        described.append(line.speakerLabel + QStringLiteral(": ") + line.text);
    return described;
}

// Two remote speakers (ids 2 and 3) ten minutes ago, and a line of the microphone's between them.
QList<TranscriptSegment> twoRemoteSpeakers()
{
    QList<TranscriptSegment> lines =
        spoken(QDateTime::currentDateTimeUtc().addSecs(-600),
               {{"Speaker 1", "we ship on monday"}, {"Speaker 2", "the budget holds"}, {"Me", "the live words"},
                {"Speaker 2", "and the plan stands"}});
    for (const qsizetype i : {0, 1, 3})
        lines[i].themSpeakerIndex = i == 0 ? 2 : 3;
    return lines;
}

QStringList filesLeft(const QString& meetingID)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(meetingID);
    QStringList left;
    for (const QString& path : {files->micPCMPath(), files->themPCMPath(), files->segmentsPath(), files->checkpointPath()})
        if (exists(path))
            left.append(QFileInfo(path).fileName().remove(meetingID));
    return left;
}

// A speaker named while "Retry transcription" runs over a saved meeting's audio: the name is written at once over
// the text that stands on disk (checkpoint, segment file, history), the pass's chosen text carries it, and leaving
// during the pass or after it keeps the name and every line the meeting then has.
TEST_F(SessionSyncTest, ANameGivenWhileARetryRunsIsWrittenAtOnceAndKept)
{
    enum class Leaving { done, anotherMeeting, newMeeting };
    const struct Way {
        const char* name;
        Leaving leaving;
    } ways[] = {{"Done", Leaving::done}, {"another meeting", Leaving::anotherMeeting}, {"a new meeting", Leaving::newMeeting}};
    const struct Pass {
        const char* name;
        QString heard;
    } passes[] = {
        // Fewer words than the text that stood: that text stays.
        {"the pass hears nothing", QString()},
        {"the pass's text is chosen", QStringLiteral("every word of the saved audio was heard again by the pass")},
    };
    clock.emplace();
    const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
    TranscriptionSession& s = create();
    const QStringList stood{"Speaker 1: we ship on monday", "Bo: the budget holds", "Me: the live words",
                            "Bo: and the plan stands"};
    for (const Pass& pass : passes) {
        for (const bool duringThePass : {true, false}) {
            for (const Way& way : ways) {
                SCOPED_TRACE(std::string(pass.name) + (duringThePass ? ", left during the pass by " : ", left after it by ")
                             + way.name);
                script->standing = pass.heard.isEmpty() ? test::ScriptedAnswer{{}, {}, 5s}
                                                        : test::ScriptedAnswer::text(pass.heard, 5s);
                script->calls.clear();
                // Two remote speakers; the saved audio (the microphone's) begins after the first two lines.
                QList<TranscriptSegment> lines = twoRemoteSpeakers();
                const MeetingHistoryEntry entry = savedWithFiles(lines, Fake::clientID);
                const TranscriptPersistence files = TranscriptPersistence::create(entry.id).value();
                TranscriptCheckpoint checkpoint = files.loadCheckpoint().value();
                checkpoint.savedAudioStartedAt = lines[1].date.addMSecs(500);
                ASSERT_TRUE(files.writeCheckpoint(checkpoint));
                const MeetingHistoryEntry other = savedInHistory(QStringLiteral("another meeting"));
                s.openHistoryMeeting(entry);

                auto retry = test::startTask(s.finisher().retranscribeSavedAudio());
                ASSERT_TRUE(test::waitUntil([&] { return !script->calls.isEmpty(); }, 30s));
                ASSERT_TRUE(s.transcript().standingText().has_value());
                s.beginEditingSpeaker(3);
                s.namingEdit().setEditingThemSpeakerName(QStringLiteral("Bo"));
                s.commitSpeakerRename();
                // At once, in order, over the text that stands (what a kill now leaves).
                EXPECT_EQ(labelled(files.loadCheckpoint().value_or(TranscriptCheckpoint{}).segments), stood) << "checkpoint";
                EXPECT_EQ(files.loadCheckpoint().value_or(TranscriptCheckpoint{}).themSpeakerCustomNames,
                          (QMap<QString, QString>{{"3", "Bo"}}));
                EXPECT_EQ(labelled(files.loadSegments()), stood) << "segment file";
                EXPECT_EQ(labelled(MeetingHistoryStore::readSegments(entry.id)), stood) << "history";

                QStringList kept = stood;
                if (!duringThePass) {
                    clock->advance(10s);
                    ASSERT_TRUE(test::waitUntil([&] { return retry->done; }, 60s));
                    test::settle();
                    kept = labelled(s.transcript().segments());
                    const QStringList chosen{"Speaker 1: we ship on monday", "Bo: the budget holds",
                                             "Me: Every word of the saved audio was heard again by the pass"};
                    EXPECT_EQ(kept, pass.heard.isEmpty() ? stood : chosen) << "the text the choice kept";
                    EXPECT_EQ(labelled(MeetingHistoryStore::readSegments(entry.id)), kept) << "history at the pass's end";
                    EXPECT_EQ(labelled(files.loadSegments()), kept) << "segment file at the pass's end";
                }
                switch (way.leaving) {
                case Leaving::done:
                    s.resetAfterMeeting();
                    break;
                case Leaving::anotherMeeting:
                    s.openHistoryMeeting(other);
                    break;
                case Leaving::newMeeting:
                    s.resetForNewMeeting();
                    break;
                }
                clock->advance(10s);
                ASSERT_TRUE(test::waitUntil([&] { return retry->done; }, 60s));
                test::settle();
                EXPECT_EQ(labelled(MeetingHistoryStore::readSegments(entry.id)), kept) << "history once left";
                // The files a way of leaving keeps hold the same.
                if (exists(files.segmentsPath())) {
                    EXPECT_EQ(labelled(files.loadSegments()), kept) << "segment file once left";
                }
                if (const std::optional<TranscriptCheckpoint> left = files.loadCheckpoint()) {
                    EXPECT_EQ(labelled(left->segments), kept) << "checkpoint once left";
                }
                s.resetAfterMeeting();
            }
        }
    }
}

// While "Retry transcription" labels the speakers again, a line the pass has labelled shows a voice of its own (an
// id no line that stood holds). A name given to it goes at once to the person of the text that stands whose time
// the voice's lines cover most (checkpoint, segment file, history), and stays when the meeting is left during the
// pass; a voice covering no one keeps the name alone, in the checkpoint's map.
TEST_F(SessionSyncTest, ANameGivenToAVoiceOfTheRetryGoesToThePersonItCovers)
{
    const struct Row {
        const char* name;
        double voiceAfter;  // seconds from Bo's last line that stood to the voice's line
        QStringList stood;
        QMap<QString, QString> names;
    } rows[] = {
        {"the voice speaks Bo's line", 0.2, {"Speaker 1: we ship on monday", "Bo: the budget holds", "Me: the live words", "Bo: and the plan stands"},
         {{"3", "Bo"}, {"9", "Bo"}}},
        {"the voice speaks where no one spoke", 120, {"Speaker 1: we ship on monday", "Speaker 2: the budget holds", "Me: the live words",
                                                       "Speaker 2: and the plan stands"},
         {{"9", "Bo"}}},
    };
    clock.emplace();
    const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
    TranscriptionSession& s = create();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        script->standing = test::ScriptedAnswer{{}, {}, 5s};
        script->calls.clear();
        const QList<TranscriptSegment> lines = twoRemoteSpeakers();
        const MeetingHistoryEntry entry = savedWithFiles(lines, Fake::clientID);
        const TranscriptPersistence files = TranscriptPersistence::create(entry.id).value();
        s.openHistoryMeeting(entry);

        auto retry = test::startTask(s.finisher().retranscribeSavedAudio());
        ASSERT_TRUE(test::waitUntil([&] { return !script->calls.isEmpty(); }, 30s));
        ASSERT_TRUE(s.transcript().standingText().has_value());
        // The pass's progress: a line labelled with a voice of the pass's own.
        TranscriptSegment voiced = lines[3];
        voiced.date = voiced.date.addMSecs(qint64(row.voiceAfter * 1000));
        voiced.themSpeakerIndex = 9;
        s.transcript().setSegments(QList<TranscriptSegment>{lines[0], voiced});
        s.beginEditingSpeaker(9);
        s.namingEdit().setEditingThemSpeakerName(QStringLiteral("Bo"));
        s.commitSpeakerRename();
        EXPECT_EQ(s.transcript().segments().value(1).speakerLabel, QStringLiteral("Bo")) << "the bubble named";
        const TranscriptCheckpoint checkpoint = files.loadCheckpoint().value_or(TranscriptCheckpoint{});
        EXPECT_EQ(labelled(checkpoint.segments), row.stood) << "checkpoint";
        EXPECT_EQ(checkpoint.themSpeakerCustomNames, row.names);
        EXPECT_EQ(labelled(files.loadSegments()), row.stood) << "segment file";
        EXPECT_EQ(labelled(MeetingHistoryStore::readSegments(entry.id)), row.stood) << "history";

        s.resetAfterMeeting();
        clock->advance(10s);
        ASSERT_TRUE(test::waitUntil([&] { return retry->done; }, 60s));
        test::settle();
        EXPECT_EQ(labelled(MeetingHistoryStore::readSegments(entry.id)), row.stood) << "history once left";
        if (const std::optional<TranscriptCheckpoint> left = files.loadCheckpoint()) {
            EXPECT_EQ(labelled(left->segments), row.stood) << "checkpoint once left";
        }
    }
}

// Sync, leave the meeting and open it again while the request is out: the success is that meeting's, its files go,
// and the next start restores nothing.
TEST_F(SessionSyncTest, ASuccessForAMeetingOpenedAgainRemovesItsFiles)
{
    TranscriptionSession& s = signedInWithClient();
    const MeetingHistoryEntry first =
        savedWithFiles(spoken(QDateTime::currentDateTimeUtc().addSecs(-600), {{"Me", "the budget is approved"}}),
                       Fake::clientID);
    const MeetingHistoryEntry second = savedInHistory(QStringLiteral("meeting b"));
    s.openHistoryMeeting(first);
    ASSERT_TRUE(s.run().files().has_value());
    auto pending = syncHeldOut(s);
    s.openHistoryMeeting(second);
    s.openHistoryMeeting(*MeetingHistoryStore::entry(first.id));
    ASSERT_EQ(s.syncState(), SessionSyncState::syncing());

    web.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
    test::settle();
    EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
    EXPECT_TRUE(s.hasSyncedThisTranscript());
    EXPECT_TRUE(MeetingHistoryStore::entry(first.id).value_or(MeetingHistoryEntry{}).synced);
    EXPECT_EQ(filesLeft(first.id), QStringList());
    EXPECT_FALSE(s.finisher().hasSavedAudio());

    // The next start.
    session.reset();
    TranscriptionSession& next = create();
    MeetingHistoryStore::importCheckpoints();
    next.recoverInterruptedMeeting();
    EXPECT_FALSE(next.run().id().has_value());
    EXPECT_EQ(textsOf(next.transcript().segments()), QStringList());
    EXPECT_TRUE(MeetingHistoryStore::entry(first.id).value_or(MeetingHistoryEntry{}).synced);
}

// A meeting in Chinese some of whose recognition ran on the small model keeps its audio for a recognition in its
// language: a success that comes after it was left, shown again or not, records the sync and removes nothing, and
// the next start lists it, synced, and leaves it be.
TEST_F(SessionSyncTest, ASuccessForAMeetingWhoseAudioAwaitsItsLanguageRemovesNothing)
{
    for (const bool shownAgain : {true, false}) {
        SCOPED_TRACE(shownAgain ? "shown again" : "left");
        web.clearRequests();
        TranscriptionSession& s = signedInWithClient();
        const MeetingHistoryEntry kept =
            savedWithFiles(spoken(QDateTime::currentDateTimeUtc().addSecs(-600), {{"Me", "预算已经批准"}}), Fake::clientID);
        // As Stop left it: finished, its audio awaiting its language.
        const TranscriptPersistence files = TranscriptPersistence::create(kept.id).value();
        QFile checkpointFile(files.checkpointPath());
        ASSERT_TRUE(checkpointFile.open(QIODevice::ReadOnly));
        QJsonObject checkpoint = QJsonDocument::fromJson(checkpointFile.readAll()).object();
        checkpointFile.close();
        checkpoint.insert(QStringLiteral("speechLanguage"), QStringLiteral("zh"));
        checkpoint.insert(QStringLiteral("audioAwaitsLanguage"), true);
        checkpoint.insert(QStringLiteral("finished"), true);
        test::writeBytes(files.checkpointPath(), QJsonDocument(checkpoint).toJson(QJsonDocument::Compact));
        const MeetingHistoryEntry other = savedInHistory(QStringLiteral("meeting b"));

        s.openHistoryMeeting(kept);
        ASSERT_TRUE(s.finisher().hasSavedAudio());
        auto pending = syncHeldOut(s);
        s.openHistoryMeeting(other);
        if (shownAgain)
            s.openHistoryMeeting(*MeetingHistoryStore::entry(kept.id));
        web.releaseHeld();
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
        test::settle();
        EXPECT_TRUE(MeetingHistoryStore::entry(kept.id).value_or(MeetingHistoryEntry{}).synced);
        EXPECT_EQ(filesLeft(kept.id),
                  (QStringList{QStringLiteral("-me.pcm"), QStringLiteral("-segments.jsonl"), QStringLiteral("-checkpoint.json")}));
        if (shownAgain) {
            EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
            EXPECT_TRUE(s.finisher().hasSavedAudio()) << "\"Retry transcription\" is not offered";
        }
        s.resetAfterMeeting();

        // The next start.
        session.reset();
        TranscriptionSession& next = create();
        MeetingHistoryStore::importCheckpoints();
        next.recoverInterruptedMeeting();
        EXPECT_FALSE(next.run().id().has_value()) << "restored";
        EXPECT_TRUE(MeetingHistoryStore::entry(kept.id).value_or(MeetingHistoryEntry{}).synced);
        EXPECT_TRUE(exists(files.micPCMPath())) << "the start removed its files";
        files.deleteTranscriptFiles();
    }
}

// The answer comes while a re-transcription of the meeting runs: its files wait for the pass's end, and go only if
// the pass left the very lines that were sent; other lines, even with the same words timed anew from the audio, make
// the meeting one to sync again.
TEST_F(SessionSyncTest, ASuccessDuringAPassSettlesAtThePasssEnd)
{
    struct Case {
        const char* name;
        QString heard;
        bool synced;
    };
    const std::vector<Case> cases{
        {"the same words timed from the audio", QStringLiteral("the budget is approved"), false},
        {"other words", QStringLiteral("every word of the saved audio was heard"), false},
    };
    clock.emplace();
    const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
    TranscriptionSession& s = signedInWithClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        script->standing = test::ScriptedAnswer::text(c.heard, 5s);
        const MeetingHistoryEntry entry = savedWithFiles(
            spoken(QDateTime::currentDateTimeUtc().addSecs(-600), {{"Me", "The budget is approved"}}), Fake::clientID);
        s.openHistoryMeeting(entry);
        auto pending = syncHeldOut(s);
        auto pass = test::startTask(s.finisher().retranscribeSavedAudio());
        ASSERT_TRUE(s.finisher().runningFinishingWork().has_value());

        web.releaseHeld();
        ASSERT_TRUE(test::waitUntil([&] { return s.syncState().kind() == SessionSyncState::Kind::success; }, 60s));
        test::settle();
        EXPECT_EQ(filesLeft(entry.id).join(' '), QStringLiteral("-me.pcm -segments.jsonl -checkpoint.json"))
            << "removed under the running pass";

        clock->advance(10s);
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
        test::settle();
        const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(entry.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->synced, c.synced);
        EXPECT_EQ(s.hasSyncedThisTranscript(), c.synced);
        EXPECT_EQ(MeetingPaneRules::syncButtonEnabled(s.canSync(), s.hasSyncedThisTranscript()), !c.synced);
        if (c.synced) {
            EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
            EXPECT_EQ(filesLeft(entry.id), QStringList());
        } else {
            EXPECT_EQ(s.syncState(), SessionSyncState::syncedBeforeChanges());
            // Its lines stay for the next Sync (the pass's own completion let the audio go).
            EXPECT_TRUE(filesLeft(entry.id).contains(QStringLiteral("-segments.jsonl")));
            EXPECT_TRUE(filesLeft(entry.id).contains(QStringLiteral("-checkpoint.json")));
            const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(entry.id);
            EXPECT_EQ(persistedTexts(files->loadSegments()), textsOf(s.transcript().segments()));
            EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{c.heard.left(1).toUpper() + c.heard.mid(1)});
        }
        ASSERT_TRUE(test::waitUntil([&] { return pass->done; }, 60s));
    }
}

// Files of a meeting as they stood at the first removal of one of them: what a kill there leaves on disk.
class FilesAtFirstRemoval {
public:
    explicit FilesAtFirstRemoval(const QString& meetingID) : m_files(*TranscriptPersistence::create(meetingID))
    {
        TranscriptPersistence::setRemovalHook([this](const QString&) {
            if (!m_kept.isEmpty())
                return;
            for (const QString& path : paths()) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    m_kept.insert(path, file.readAll());
            }
        });
    }
    ~FilesAtFirstRemoval() { TranscriptPersistence::setRemovalHook({}); }
    bool seenRemoval() const { return !m_kept.isEmpty(); }
    // Puts them back as the kill left them.
    void putBack() const
    {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            test::writeBytes(it.key(), it.value());
    }

private:
    QStringList paths() const
    {
        return {m_files.micPCMPath(), m_files.themPCMPath(), m_files.segmentsPath(), m_files.checkpointPath()};
    }
    TranscriptPersistence m_files;
    QHash<QString, QByteArray> m_kept;
};

// A kill between the history's write of the synced entry and the removal of the meeting's files: the next start
// finishes the removal and restores nothing.
TEST_F(SessionSyncTest, AKillBetweenTheHistorysWriteAndTheRemovalRestoresNothing)
{
    TranscriptionSession& s = signedInWithClient();
    const MeetingHistoryEntry entry =
        savedWithFiles(spoken(QDateTime::currentDateTimeUtc().addSecs(-600),
                              {{"Me", "the budget is approved"}, {"Them", "send it to finance"}}),
                       Fake::clientID);
    s.openHistoryMeeting(entry);
    {
        const FilesAtFirstRemoval atKill(entry.id);
        test::runTask(s.syncTranscript(false));
        ASSERT_TRUE(atKill.seenRemoval());
        session.reset();
        atKill.putBack();
    }
    ASSERT_EQ(filesLeft(entry.id).size(), 3);
    ASSERT_TRUE(MeetingHistoryStore::entry(entry.id).value_or(MeetingHistoryEntry{}).synced);

    TranscriptionSession& next = create();
    MeetingHistoryStore::importCheckpoints();
    next.recoverInterruptedMeeting();
    EXPECT_FALSE(next.run().id().has_value());
    EXPECT_EQ(textsOf(next.transcript().segments()), QStringList());
    EXPECT_EQ(filesLeft(entry.id), QStringList());
    const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(entry.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->synced);
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(entry.id)),
              (QStringList{"the budget is approved", "send it to finance"}));
}

// A meeting resumed while its sync is out records new lines; the success leaves them on disk, and a kill before its
// Stop leaves a meeting the next start restores as not synced.
TEST_F(SessionSyncTest, ASyncedMeetingResumedWithNewLinesComesBackNotSynced)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const MeetingHistoryEntry entry = savedWithFiles(spoken(start, {{"Me", "the budget is approved"}}), Fake::clientID);
    s.openHistoryMeeting(entry);
    auto pending = syncHeldOut(s);

    // Recording again: a new line reaches the transcript, the segment file and the checkpoint.
    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::recording());
    const QList<TranscriptSegment> recorded =
        spoken(start, {{"Me", "the budget is approved"}, {"Them", "and the new office opens in june"}});
    s.transcript().setSegments(recorded);
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(entry.id);
    files->rewriteSegments(PersistedTranscriptSegment::fromSegments(recorded));
    TranscriptCheckpoint checkpoint = *files->loadCheckpoint();
    checkpoint.segments = PersistedTranscriptSegment::fromSegments(recorded);
    files->writeCheckpoint(checkpoint);

    web.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
    test::settle();
    EXPECT_FALSE(s.hasSyncedThisTranscript()) << "the record lacks the new line";
    EXPECT_EQ(filesLeft(entry.id).size(), 3) << "removed under the recording";

    // Killed while recording.
    session.reset();
    TranscriptionSession& next = create();
    MeetingHistoryStore::importCheckpoints();
    next.recoverInterruptedMeeting();
    EXPECT_EQ(next.run().id(), entry.id);
    EXPECT_EQ(textsOf(next.transcript().segments()), textsOf(recorded));
    EXPECT_FALSE(next.hasSyncedThisTranscript());
    EXPECT_EQ(next.syncState(), SessionSyncState::idle());
    next.cancelTranscriptWork();
}

// A meeting resumed while its sync is out records audio but no line yet when the success comes: the history takes the
// lines that were sent as synced, and a kill before the first new line leaves audio those lines were not recognised
// from. The next start restores the meeting with that audio instead of finishing a removal.
TEST_F(SessionSyncTest, AKillBeforeAResumedStretchsFirstLineKeepsItsAudio)
{
    TranscriptionSession& s = signedInWithClient();
    const QList<TranscriptSegment> sent =
        spoken(QDateTime::currentDateTimeUtc().addSecs(-600), {{"Me", "the budget is approved"}});
    const MeetingHistoryEntry entry = savedWithFiles(sent, Fake::clientID);
    s.openHistoryMeeting(entry);
    auto pending = syncHeldOut(s);

    // Recording again: two seconds of new audio, recognised into nothing yet.
    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::recording());
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(entry.id);
    const qint64 sentFrom = TranscriptPersistence::sampleCount(files->micPCMPath());
    TranscriptPersistence::appendData(loudPCM(2), files->micPCMPath());
    const qint64 recorded = TranscriptPersistence::sampleCount(files->micPCMPath());
    ASSERT_GT(recorded, sentFrom);

    web.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return s.syncState().kind() == SessionSyncState::Kind::success; }, 60s));
    test::settle();
    ASSERT_TRUE(MeetingHistoryStore::entry(entry.id).value_or(MeetingHistoryEntry{}).synced);
    ASSERT_EQ(filesLeft(entry.id).size(), 3) << "removed under the recording";

    // Killed while recording.
    session.reset();
    TranscriptionSession& next = create();
    MeetingHistoryStore::importCheckpoints();
    next.recoverInterruptedMeeting();
    EXPECT_EQ(next.run().id(), entry.id);
    EXPECT_FALSE(next.hasSyncedThisTranscript());
    EXPECT_EQ(next.syncState(), SessionSyncState::idle());
    EXPECT_EQ(TranscriptPersistence::sampleCount(files->micPCMPath()), recorded);
    next.cancelTranscriptWork();
}

// The success comes after the meeting was resumed, stopped with new lines and left for another: the entry keeps the
// newer lines, not synced, so opening the meeting again shows them, offers Sync, and leaving it loses nothing. Left,
// the meeting's files went once the history held those lines, the sync still out.
TEST_F(SessionSyncTest, ALateSuccessKeepsTheLinesSavedSinceItsRequest)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const MeetingHistoryEntry first = savedWithFiles(spoken(start, {{"Me", "the budget is approved"}}), Fake::clientID);
    const MeetingHistoryEntry second = savedInHistory(QStringLiteral("meeting b"));
    s.openHistoryMeeting(first);
    auto pending = syncHeldOut(s);

    // Resumed and stopped: a new line in the transcript and the meeting's files, the meeting now the session's own.
    const QList<TranscriptSegment> newer =
        spoken(start, {{"Me", "the budget is approved"}, {"Them", "and the new office opens in june"}});
    s.transcript().setSegments(newer);
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(first.id);
    files->rewriteSegments(PersistedTranscriptSegment::fromSegments(newer));
    TranscriptCheckpoint checkpoint = *files->loadCheckpoint();
    checkpoint.segments = PersistedTranscriptSegment::fromSegments(newer);
    files->writeCheckpoint(checkpoint);
    TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, std::nullopt);
    // Leaving it for another meeting saves it with the new line.
    s.openHistoryMeeting(second);
    ASSERT_EQ(persistedTexts(MeetingHistoryStore::readSegments(first.id)), textsOf(newer));

    web.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
    test::settle();
    const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(first.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->synced);
    EXPECT_EQ(stored->detailPath, Fake::detailPath);
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(first.id)), textsOf(newer));
    EXPECT_EQ(filesLeft(first.id), QStringList());

    s.openHistoryMeeting(*stored);
    EXPECT_EQ(textsOf(s.transcript().segments()), textsOf(newer));
    EXPECT_FALSE(s.hasSyncedThisTranscript());
    EXPECT_TRUE(MeetingPaneRules::syncButtonEnabled(s.canSync(), s.hasSyncedThisTranscript()));
    s.resetAfterMeeting();
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(first.id)), textsOf(newer))
        << "the newer lines are on this computer no more";
    EXPECT_FALSE(MeetingHistoryStore::entry(first.id).value_or(MeetingHistoryEntry{}).synced);
}

// Leaving a meeting while its sync is out and coming back keeps the workspace and client it is being filed under, so
// a failure leaves Sync ready to press again.
TEST_F(SessionSyncTest, AMeetingOpenedAgainWhileItsSyncIsOutKeepsItsClient)
{
    TranscriptionSession& s = signedInWithClient();
    const MeetingHistoryEntry first =
        savedWithFiles(spoken(QDateTime::currentDateTimeUtc().addSecs(-600), {{"Me", "meeting a"}}), std::nullopt);
    MeetingHistoryEntry second = savedInHistory(QStringLiteral("meeting b"));
    second.clientID = QString();
    MeetingHistoryStore::mergeEntry(second);
    s.openHistoryMeeting(first);
    s.taskDraft().setSelectedClientPickerID(Fake::clientID);
    ASSERT_TRUE(s.canSync());
    auto pending = syncHeldOut(s, ScriptedResponse::json(500, R"({"error":"database down"})"));

    s.openHistoryMeeting(second);
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), QString());
    s.openHistoryMeeting(*MeetingHistoryStore::entry(first.id));
    EXPECT_EQ(s.taskDraft().selectedWorkspacePickerID(), Fake::workWorkspaceID);
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), Fake::clientID);

    web.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
    test::settle();
    EXPECT_EQ(s.syncState(), SessionSyncState::failed(QStringLiteral("Vesk error (500): database down")));
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), Fake::clientID);
    EXPECT_TRUE(MeetingPaneRules::syncButtonEnabled(s.canSync(), s.hasSyncedThisTranscript()));
}

// A meeting filed under a client is synced; then one nobody chose a client for is opened, the program quits with it
// on screen, and the next start restores it. It shows no client, even once the client list has loaded with that
// client the most recent one; nothing is sent without one, and leaving it saves none.
TEST_F(SessionSyncTest, ASavedMeetingShowsItsOwnClientOrNone)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-900);
    const MeetingHistoryEntry filed = savedWithFiles(spoken(start, {{"Me", "the budget is approved"}}), Fake::clientID);
    const MeetingHistoryEntry unfiled =
        savedWithFiles(spoken(start.addSecs(300), {{"Me", "nobody chose a client for this one"}}), std::nullopt);
    const auto sentClient = [&] {
        return QJsonDocument::fromJson(syncRequests().constLast().body).object().value("client_id");
    };
    s.openHistoryMeeting(filed);
    ASSERT_EQ(s.taskDraft().selectedClientPickerID(), Fake::clientID);
    test::runTask(s.syncTranscript(false));
    ASSERT_EQ(syncRequests().size(), 1);
    EXPECT_EQ(sentClient().toString(), Fake::clientID);

    s.openHistoryMeeting(unfiled);
    EXPECT_EQ(s.taskDraft().selectedWorkspacePickerID(), Fake::workWorkspaceID);
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), QString());
    test::runTask(s.taskDraft().reloadMeetingClients());
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), QString()) << "a recent client was suggested";

    // Quit with it on screen, which leaves its files as they are (opening another would let them go): the next start
    // restores it.
    session.reset();
    TranscriptionSession& next = createSignedIn();
    MeetingHistoryStore::importCheckpoints();
    next.recoverInterruptedMeeting();
    ASSERT_EQ(next.run().id(), unfiled.id);
    EXPECT_EQ(next.taskDraft().selectedClientPickerID(), QString());
    test::runTask(next.taskDraft().loadWorkspaces());
    test::runTask(next.taskDraft().loadClients(next.taskDraft().selectedWorkspace(), false));
    ASSERT_EQ(next.taskDraft().clients().size(), 1);
    EXPECT_EQ(next.taskDraft().selectedClientPickerID(), QString()) << "a recent client was suggested";
    // A work workspace's meeting is filed under a client the user picks: until then nothing is sent.
    EXPECT_FALSE(next.canSync());
    test::runTask(next.syncTranscript(false));
    EXPECT_EQ(syncRequests().size(), 1) << "sent under " << sentClient().toString().toStdString();
    // Left with "Done": its entry is saved without a client.
    next.resetAfterMeeting();
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(unfiled.id);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->workspaceID, Fake::workWorkspaceID);
    EXPECT_EQ(entry->clientID, std::nullopt);
}

// A status line that said the audio was kept for a retry loses that sentence once a sync has deleted the audio.
TEST_F(SessionSyncTest, ASyncThatDeletesTheAudioTakesBackTheLineThatKeptIt)
{
    namespace F = FinalTranscriptChoice;
    struct Case {
        QString line;
        std::optional<QString> after;
    };
    const std::vector<Case> cases{
        {F::keptLiveSentence, QStringLiteral("Kept the live transcript — the full re-pass produced no text.")},
        {F::denserLiveSentence + QLatin1Char(' ') + F::incompleteSentence, F::denserLiveSentence},
        {F::noTextSentence, QStringLiteral("Transcription finished with no text.")},
    };
    TranscriptionSession& s = signedInWithClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const MeetingHistoryEntry entry =
            savedWithFiles(spoken(QDateTime::currentDateTimeUtc().addSecs(-600), {{"Me", "the budget is approved"}}),
                           Fake::clientID);
        s.openHistoryMeeting(entry);
        s.run().setProcessingStatusMessage(c.line);
        test::runTask(s.syncTranscript(false));
        ASSERT_EQ(s.syncState().kind(), SessionSyncState::Kind::success);
        EXPECT_EQ(filesLeft(entry.id), QStringList());
        EXPECT_EQ(s.run().processingStatusMessage(), c.after);
    }
}

// Syncing while recording stops the meeting, waits until finishing has settled the transcript and its audio, then
// sends that transcript.
TEST_F(SessionSyncTest, ASyncWhileRecordingWaitsForFinishing)
{
    clock.emplace();
    TranscriptionSession& s = signedInWithClient();
    const TranscriptPersistence files = openSavedMeeting(s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", "live"}}));
    s.finisher().setSleepInhibitor(slowInhibitor);
    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::recording());

    QList<SessionStatus> statusAtRequest;
    QObject::connect(&web, &test::FakeWebService::requestReceived, &web, [&](const RecordedRequest& request) {
        if (request.path == Fake::syncPath)
            statusAtRequest.append(s.status());
    });
    // What the sync bar shows at every change while the sync runs: its line, its button's title and whether it can
    // be pressed.
    QStringList bar;
    QObject::connect(&s, &TranscriptionSession::syncStateChanged, &s, [&] {
        if (s.syncState().kind() != SessionSyncState::Kind::syncing)
            return;
        const std::optional<QString> line = MeetingPaneRules::syncStatusInfo(s.syncState()).text;
        const bool enabled = MeetingPaneRules::syncButtonEnabled(s.canSync(), s.hasSyncedThisTranscript());
        bar.append(line.value_or(QStringLiteral("-")) + " / " + MeetingPaneRules::syncButtonTitle(s.syncState())
                   + (enabled ? " enabled" : " disabled"));
    });
    auto pending = test::startTask(s.syncTranscript(false));
    EXPECT_EQ(s.status(), SessionStatus::processing());
    EXPECT_EQ(s.syncState(), SessionSyncState::waitingForTranscript());
    EXPECT_FALSE(s.canSync());
    // Finishing is held up: nothing is sent and nothing is deleted meanwhile.
    test::waitUntil([] { return false; }, 500ms);
    EXPECT_FALSE(pending->done);
    EXPECT_TRUE(syncRequests().isEmpty());
    EXPECT_EQ(s.status(), SessionStatus::processing());
    EXPECT_TRUE(exists(files.micPCMPath()));

    clock->advance(10s);
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
    ASSERT_EQ(syncRequests().size(), 1);
    EXPECT_EQ(statusAtRequest, QList<SessionStatus>{SessionStatus::paused()});
    const QJsonObject body = QJsonDocument::fromJson(syncRequests().constFirst().body).object();
    EXPECT_EQ(body.value("content").toString(), QStringLiteral("Me: live"));
    EXPECT_EQ(s.syncState().kind(), SessionSyncState::Kind::success);
    EXPECT_EQ(s.status(), SessionStatus::idle());
    EXPECT_FALSE(exists(files.micPCMPath()));
    EXPECT_EQ(bar.join(" | ").toStdString(),
              QStringList({"Waiting for the transcription to finish\u2026 / Syncing\u2026 disabled",
                           "Uploading transcript to Vesk\u2026 / Syncing\u2026 disabled"})
                  .join(" | ")
                  .toStdString());
}

TEST_F(SessionSyncTest, TheClientIsSuggestedFromTheCalendarOnceTheClientsLoad)
{
    TranscriptionSession& s = createSignedIn();
    test::runTask(s.taskDraft().loadWorkspaces());
    const std::optional<VeskWorkspace> work = s.taskDraft().selectedWorkspace();
    ASSERT_TRUE(work.has_value());

    // The invitation names the client's address.
    s.calendar().setCalendarAttendees({{QStringLiteral("Buyer"), Fake::clientEmail.toUpper()}},
                                      QStringLiteral("me@example.com"));
    test::runTask(s.taskDraft().loadClients(work, false));
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), Fake::clientID);
    EXPECT_EQ(s.taskDraft().calendarClientMatchHint(), QStringLiteral("Matched Acme from calendar invite"));
    EXPECT_EQ(AppSettings::recentClientIDs(Fake::workWorkspaceID), QStringList{Fake::clientID});

    // A client the user chose is never replaced.
    s.taskDraft().setSelectedClientPickerID(QStringLiteral("picked-by-hand"));
    s.taskDraft().setCalendarClientMatchHint(std::nullopt);
    test::runTask(s.taskDraft().loadClients(work, false));
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), QStringLiteral("picked-by-hand"));
    EXPECT_FALSE(s.taskDraft().calendarClientMatchHint().has_value());

    // Without a calendar match the workspace's most recent client is offered.
    s.taskDraft().setSelectedClientPickerID(QString());
    s.calendar().setCalendarAttendees({}, std::nullopt);
    test::runTask(s.taskDraft().loadClients(work, false));
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), Fake::clientID);
    EXPECT_EQ(s.taskDraft().calendarClientMatchHint(), QStringLiteral("Suggested recent client: Acme"));

    // A workspace without clients gets no request and no suggestion.
    s.taskDraft().setSelectedClientPickerID(QString());
    const qsizetype before = requestsFor(QStringLiteral("/api/recorder/clients")).size();
    s.taskDraft().setSelectedWorkspacePickerID(Fake::personalWorkspaceID);
    test::runTask(s.taskDraft().loadClients(s.taskDraft().selectedWorkspace(), false));
    EXPECT_EQ(requestsFor(QStringLiteral("/api/recorder/clients")).size(), before);
    EXPECT_TRUE(s.taskDraft().clients().isEmpty());
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), QString());
}

TEST_F(SessionSyncTest, ARetranscriptionReplacesTheTranscriptAndSavesTheHistory)
{
    const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
    script->standing = test::ScriptedAnswer::text(QStringLiteral("every word of the saved audio"));
    TranscriptionSession& s = create();

    // No saved audio: nothing happens.
    s.transcript().setSegments(spoken(QDateTime::currentDateTimeUtc(), {{"Me", "kept"}}));
    test::runTask(s.finisher().retranscribeSavedAudio());
    EXPECT_FALSE(s.run().id().has_value());
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"kept"});
    EXPECT_TRUE(script->calls.isEmpty());

    // A saved meeting on screen: its identifier becomes the meeting's, and the pass's text replaces the live one.
    const QString id = MeetingID::create();
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(id);
    ASSERT_TRUE(files.has_value());
    test::writeBytes(files->themPCMPath(), loudPCM(3));
    TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, id);
    s.run().setRecordedAt(QDateTime::currentDateTimeUtc().addSecs(-60));
    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::paused());
    QList<bool> recovering;
    QObject::connect(&s.finisher(), &MeetingFinisher::isRecoveringArchivedTranscriptChanged, &s,
                     [&] { recovering.append(s.finisher().isRecoveringArchivedTranscript()); });
    auto pending = test::startTask(s.finisher().retranscribeSavedAudio());
    EXPECT_EQ(s.run().processingStatusMessage(), QStringLiteral("Re-transcribing saved audio…"));
    EXPECT_EQ(s.run().interimText(), QStringLiteral("Re-transcribing saved audio…"));
    EXPECT_TRUE(s.transcript().segments().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));

    EXPECT_EQ(s.run().id(), id);
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"Every word of the saved audio"});
    EXPECT_EQ(s.status(), SessionStatus::paused());
    EXPECT_EQ(recovering, (QList<bool>{true, false}));
    EXPECT_FALSE(s.run().processingStatusMessage().value_or(QString()).startsWith(QStringLiteral("Re-transcribing")));
    EXPECT_EQ(s.run().interimText(), QString());
    EXPECT_EQ(persistedTexts(files->loadSegments()), textsOf(s.transcript().segments()));
    ASSERT_FALSE(s.finisher().meetingHistory().isEmpty());
    EXPECT_EQ(s.finisher().meetingHistory().constFirst().id, id);
    EXPECT_EQ(s.finisher().meetingHistory().constFirst().previewText, QStringLiteral("Every word of the saved audio"));
}

// Resuming the meeting while its saved audio is re-transcribed: the re-transcription stops at once, the
// transcript it started from comes back, and neither its text nor its final choice reaches the meeting.
TEST_F(SessionSyncTest, AResumeStopsARunningRetranscription)
{
    clock.emplace();
    const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
    script->standing = test::ScriptedAnswer::text(QStringLiteral("text of the re-pass"), 5s);
    TranscriptionSession& s = create();
    const std::optional<TranscriptPersistence> files =
        savedMeetingOnScreen(s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", "what was said live"}}));
    const QString id = files->meetingID();

    auto retranscription = test::startTask(s.finisher().retranscribeSavedAudio());
    ASSERT_TRUE(test::waitUntil([&] { return !script->calls.isEmpty(); }, 30s));
    EXPECT_TRUE(s.finisher().isRecoveringArchivedTranscript());
    EXPECT_TRUE(s.transcript().segments().isEmpty());

    auto resumed = test::startTask(s.resumeMeeting());
    EXPECT_FALSE(s.finisher().isRecoveringArchivedTranscript());
    EXPECT_FALSE(s.finisher().isManualRetranscriptionRunning());
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"what was said live"});
    EXPECT_EQ(persistedTexts(files->loadSegments()), QStringList{"what was said live"});
    EXPECT_FALSE(s.run().processingStatusMessage().has_value());
    EXPECT_EQ(s.run().interimText(), QString());

    clock->advance(10s);
    ASSERT_TRUE(test::waitUntil([&] { return retranscription->done && resumed->done; }, 60s));
    test::settle();
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"what was said live"});
    EXPECT_TRUE(exists(files->micPCMPath()));
    EXPECT_FALSE(MeetingHistoryStore::entry(id).has_value());
    EXPECT_NE(s.run().processingStatusMessage(), FinalTranscriptChoice::keptLiveSentence);
}

// "Transcribe again" is over once it has chosen its transcript: the processing banner, with its "Cancel", gives way
// to the outcome as an information banner while the review after it is still written, and the outcome stays when
// the review ends.
TEST_F(SessionSyncTest, TheProcessingBannerEndsWhenARetranscriptionHasChosenItsTranscript)
{
    holdTheReviewAfterARetranscription();
    TranscriptionSession& s = create();
    const auto banners = [&] {
        StatusBannerInput input;
        input.isProcessing = s.status().kind() == SessionStatus::Kind::processing;
        input.isRecoveringArchivedTranscript = s.finisher().isRecoveringArchivedTranscript();
        input.isRecording = s.isRecording();
        input.processingStatusMessage = s.run().processingStatusMessage();
        input.systemAudioNotice = s.run().systemAudioNotice();
        return StatusBanners::banners(input);
    };
    const std::optional<HeldReview> held = retranscribeUntilTheReview(s);
    ASSERT_TRUE(held.has_value());

    EXPECT_FALSE(s.finisher().isRecoveringArchivedTranscript());
    // A transcript that looks complete has no outcome sentence: then no banner stands at all.
    const std::optional<QString> outcome = s.run().processingStatusMessage();
    EXPECT_NE(outcome, ProgressText::retranscribingSaved) << "the progress line stayed";
    QList<StatusBanner> outcomeBanner;
    if (outcome)
        outcomeBanner.append({StatusBanner::Kind::info, *outcome});
    EXPECT_EQ(banners(), outcomeBanner);
    EXPECT_TRUE(s.coachReview().isGeneratingMeetingCoachRecap()) << "the review is not being written";
    EXPECT_FALSE(held->retranscription->done) << "the review ended";

    clock->advance(20min);
    ASSERT_TRUE(test::waitUntil([&] { return held->retranscription->done; }, 60s));
    test::settle();
    EXPECT_FALSE(s.coachReview().isGeneratingMeetingCoachRecap());
    EXPECT_EQ(banners(), outcomeBanner) << "once the review ended";
    EXPECT_EQ(textsOf(s.transcript().segments()), held->chosen);
}

// "Done" while the review after a re-transcription is still written: the transcript the re-transcription chose is
// on disk and in the history, and it stays the meeting's; the files go once the history holds it.
TEST_F(SessionSyncTest, DoneWhileTheReviewAfterARetranscriptionIsWrittenKeepsTheChosenTranscript)
{
    holdTheReviewAfterARetranscription();
    TranscriptionSession& s = create();
    const std::optional<HeldReview> held = retranscribeUntilTheReview(s);
    ASSERT_TRUE(held.has_value());
    const TranscriptPersistence& files = held->files;
    const auto& retranscription = held->retranscription;
    const QStringList& chosen = held->chosen;

    s.resetAfterMeeting();
    clock->advance(20min);
    ASSERT_TRUE(test::waitUntil([&] { return retranscription->done; }, 60s));
    test::settle();
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(files.meetingID())), chosen) << "the history copy";
    EXPECT_FALSE(exists(files.segmentsPath()));
    EXPECT_TRUE(s.transcript().segments().isEmpty());
}

// A sync pressed while the review after a re-transcription is written sends the transcript the re-transcription
// chose at once, not when the review ends (a model on this computer may take most of an hour over it); the review's
// end then leaves the sync's outcome as it was.
TEST_F(SessionSyncTest, ASyncDuringTheReviewAfterARetranscriptionSendsTheChosenTranscriptAtOnce)
{
    holdTheReviewAfterARetranscription();
    TranscriptionSession& s = signedInWithClient();
    const std::optional<HeldReview> held = retranscribeUntilTheReview(s);
    ASSERT_TRUE(held.has_value());
    const TranscriptPersistence& files = held->files;
    const auto& retranscription = held->retranscription;
    const QStringList& chosen = held->chosen;
    ASSERT_TRUE(s.canSync());

    // The review is held on the fake clock: the sync ends on real time alone.
    auto sync = test::startTask(s.syncTranscript(false));
    ASSERT_TRUE(test::waitUntil([&] { return sync->done; }, 30s))
        << "the sync waited for the review; sync state " << int(s.syncState().kind()) << ", "
        << syncRequests().size() << " requests";
    EXPECT_FALSE(retranscription->done) << "the review ended before the sync";
    ASSERT_EQ(syncRequests().size(), 1);
    QStringList sent;
    for (const QJsonValue& segment : QJsonDocument::fromJson(syncRequests().constFirst().body)["segments"].toArray())
        sent.append(segment["text"].toString());
    EXPECT_EQ(sent, chosen) << "the request";
    EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
    // Nothing of the meeting is left running for a quit to wait on.
    EXPECT_EQ(s.status(), SessionStatus::idle());

    // The review ends: nothing is sent again, and the sync's outcome stands.
    clock->advance(20min);
    ASSERT_TRUE(test::waitUntil([&] { return retranscription->done; }, 60s));
    test::settle();
    EXPECT_EQ(syncRequests().size(), 1);
    EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
    EXPECT_TRUE(s.hasSyncedThisTranscript());
    EXPECT_EQ(s.status(), SessionStatus::idle());
    EXPECT_FALSE(s.finisher().isRecoveringArchivedTranscript());
    EXPECT_EQ(textsOf(s.transcript().segments()), chosen);
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(files.meetingID());
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->synced);
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(files.meetingID())), chosen) << "the history copy";
    for (const QString& path : {files.micPCMPath(), files.segmentsPath(), files.checkpointPath()})
        EXPECT_FALSE(exists(path)) << path.toStdString();
}

std::optional<SessionSyncTest::RefusedRetranscription>
SessionSyncTest::doneAfterARetranscriptionTheHistoryRefused(TranscriptionSession& s)
{
    const QStringList before{"what was said live"};
    const TranscriptPersistence files =
        savedMeetingOnScreen(s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", before.first()}}));
    const QString id = files.meetingID();
    // The history holds the meeting as it was opened from it.
    EXPECT_TRUE(s.finisher().saveMeetingHistoryEntry(false, std::nullopt));
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(id)), before);

    QStringList chosen;
    {
        const test::RefusedFileWrites full(QStringLiteral("MeetingHistory/") + id + QStringLiteral("-segments.jsonl"));
        test::runTask(s.finisher().retranscribeSavedAudio());
        chosen = textsOf(s.transcript().segments());
        if (chosen == before || full.refused() < 1) {
            ADD_FAILURE() << "the re-transcription chose " << chosen.join('|').toStdString() << ", "
                          << full.refused() << " writes of the history's lines refused";
            return std::nullopt;
        }
        s.resetAfterMeeting();
    }
    EXPECT_TRUE(s.transcript().segments().isEmpty());
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(id)), before);
    if (!exists(files.checkpointPath())) {
        ADD_FAILURE() << "\"Done\" deleted the only copy of the chosen transcript";
        return std::nullopt;
    }
    EXPECT_EQ(persistedTexts(files.loadCheckpoint().value_or(TranscriptCheckpoint{}).segments), chosen);
    return RefusedRetranscription{files, before, chosen};
}

// "Done" on a saved meeting whose re-transcription the history could not take: the meeting's files, the only whole
// copy of the transcript the re-transcription chose, stay, and the next start puts that transcript in the history.
TEST_F(SessionSyncTest, DoneOnASavedMeetingWhoseRetranscriptionTheHistoryRefusedKeepsItForTheNextStart)
{
    const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
    script->standing =
        test::ScriptedAnswer::text(QStringLiteral("we agreed to send the budget report to finance on monday"));
    const std::optional<RefusedRetranscription> left = doneAfterARetranscriptionTheHistoryRefused(create());
    ASSERT_TRUE(left.has_value());
    const QString id = left->files.meetingID();

    // The next start, with room again.
    session.reset();
    create().startBackgroundServices();
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(id)), left->chosen) << "the history copy";
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(id);
    ASSERT_TRUE(entry.has_value());
    EXPECT_FALSE(entry->linesBehind);
}

// The same meeting opened again before a start, with room again: it shows the transcript its files hold, not the
// history's older copy, so a sync from there sends the chosen text and the history keeps it once the files go.
TEST_F(SessionSyncTest, ASavedMeetingWhoseHistoryCopyIsBehindOpensWithTheTranscriptItsFilesHold)
{
    const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
    script->standing =
        test::ScriptedAnswer::text(QStringLiteral("we agreed to send the budget report to finance on monday"));
    TranscriptionSession& s = signedInWithClient();
    const std::optional<RefusedRetranscription> left = doneAfterARetranscriptionTheHistoryRefused(s);
    ASSERT_TRUE(left.has_value());
    const QString id = left->files.meetingID();
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(id);
    ASSERT_TRUE(entry.has_value());

    s.openHistoryMeeting(*entry);
    EXPECT_EQ(textsOf(s.transcript().segments()), left->chosen) << "the transcript on screen";
    test::runTask(s.syncTranscript(false));
    ASSERT_EQ(syncRequests().size(), 1);
    QStringList sent;
    for (const QJsonValue& segment : QJsonDocument::fromJson(syncRequests().constFirst().body)["segments"].toArray())
        sent.append(segment["text"].toString());
    EXPECT_EQ(sent, left->chosen) << "the request";
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(id)), left->chosen) << "the history copy";
    const std::optional<MeetingHistoryEntry> synced = MeetingHistoryStore::entry(id);
    ASSERT_TRUE(synced.has_value());
    EXPECT_FALSE(synced->linesBehind);
    EXPECT_TRUE(synced->synced);
}

// The same meeting with its audio gone, opened again once the disk has room and synced: its files go as with any
// synced meeting, and the next start neither restores it nor lists it twice.
TEST_F(SessionSyncTest, ASyncedMeetingWhoseHistoryCopyWasBehindDoesNotComeBack)
{
    const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
    script->standing =
        test::ScriptedAnswer::text(QStringLiteral("we agreed to send the budget report to finance on monday"));
    TranscriptionSession& s = signedInWithClient();
    const std::optional<RefusedRetranscription> left = doneAfterARetranscriptionTheHistoryRefused(s);
    ASSERT_TRUE(left.has_value());
    const TranscriptPersistence& files = left->files;
    const QString id = files.meetingID();
    for (const QString& path : {files.micPCMPath(), files.themPCMPath()})
        QFile::remove(path);
    ASSERT_FALSE(files.hasAudioOnDisk());

    s.openHistoryMeeting(*MeetingHistoryStore::entry(id));
    EXPECT_FALSE(s.finisher().hasSavedAudio()) << "no audio to transcribe again";
    EXPECT_FALSE(s.transcript().savedAudioStartedAt().has_value());
    test::runTask(s.syncTranscript(false));
    EXPECT_EQ(syncRequests().size(), 1);
    EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
    for (const QString& path : {files.checkpointPath(), files.segmentsPath()})
        EXPECT_FALSE(exists(path)) << "left: " << path.toStdString();

    // The next start.
    session.reset();
    TranscriptionSession& next = create();
    next.startBackgroundServices();
    test::settle();
    EXPECT_FALSE(next.run().id().has_value()) << "restored";
    EXPECT_TRUE(next.transcript().segments().isEmpty());
    qsizetype listed = 0;
    for (const MeetingHistoryEntry& entry : MeetingHistoryStore::loadEntries()) {
        if (entry.id != id)
            continue;
        ++listed;
        EXPECT_TRUE(entry.synced);
    }
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(id)), left->chosen) << "the history copy";
}

// The finisher tells the screen when a meeting's history copy falls behind (the re-transcription's choice the history
// refused), keeps saying so after "Done" and on opening it again, and tells it again once a sync's save is written.
TEST_F(SessionSyncTest, TheHistorysRefusalIsToldUntilASaveOfTheMeetingIsWritten)
{
    const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
    script->standing =
        test::ScriptedAnswer::text(QStringLiteral("we agreed to send the budget report to finance on monday"));
    TranscriptionSession& s = signedInWithClient();
    // What the screen would show at each change: whether the meeting on it is one whose copy is behind.
    QList<bool> told;
    QObject::connect(&s.finisher(), &MeetingFinisher::historyCopiesBehindChanged, &s.finisher(), [&] {
        const std::optional<QString> shown = s.run().id() ? s.run().id() : s.viewingHistoryMeetingID();
        told.append(shown && s.finisher().historyCopyBehind(*shown));
    });
    for (const bool answerComesElsewhere : {false, true}) {
        SCOPED_TRACE(answerComesElsewhere ? "the answer comes once another meeting is open" : "answered on screen");
        told.clear();
        web.clearRequests();
        // "Done" cleared the client of the meeting before.
        s.taskDraft().setSelectedClientPickerID(Fake::clientID);
        const std::optional<RefusedRetranscription> left = doneAfterARetranscriptionTheHistoryRefused(s);
        ASSERT_TRUE(left.has_value());
        const QString id = left->files.meetingID();
        EXPECT_EQ(told, QList<bool>{true}) << "the refused choice";
        EXPECT_TRUE(s.finisher().historyCopyBehind(id));

        s.openHistoryMeeting(*MeetingHistoryStore::entry(id));
        EXPECT_TRUE(s.finisher().historyCopyBehind(id)) << "opened again";
        ASSERT_TRUE(s.canSync());
        ScriptedResponse answer = ScriptedResponse::json(201, Fake::syncAnswer(Fake::recordID, Fake::detailPath));
        answer.held = answerComesElsewhere;
        web.respondOnce("POST", Fake::syncPath, answer);
        auto sync = test::startTask(s.syncTranscript(false));
        if (answerComesElsewhere) {
            ASSERT_TRUE(test::waitUntil([&] { return !syncRequests().isEmpty(); }, 30s));
            s.openHistoryMeeting(savedInHistory(QStringLiteral("another meeting")));
            EXPECT_TRUE(s.finisher().historyCopyBehind(id));
            web.releaseHeld();
        }
        ASSERT_TRUE(test::waitUntil([&] { return sync->done; }, 60s));
        EXPECT_EQ(syncRequests().size(), 1);
        EXPECT_FALSE(s.finisher().historyCopyBehind(id));
        EXPECT_EQ(told, (QList<bool>{true, false}));
        EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(id)), left->chosen) << "the history copy";
        s.resetAfterMeeting();
    }
}

// A second request while the first runs: the first stops, and the second starts from the transcript that stood
// before either.
TEST_F(SessionSyncTest, ASecondRetranscriptionTakesOverTheFirst)
{
    clock.emplace();
    const std::shared_ptr<test::RecognizerScript> script = installRecogniser();
    script->answers = {test::ScriptedAnswer::text(QStringLiteral("first pass"), 5s)};
    script->standing = test::ScriptedAnswer::text(QStringLiteral("second pass"), 1s);
    TranscriptionSession& s = create();
    savedMeetingOnScreen(s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", "live words"}}));

    auto first = test::startTask(s.finisher().retranscribeSavedAudio());
    ASSERT_TRUE(test::waitUntil([&] { return script->calls.size() == 1; }, 30s));
    auto second = test::startTask(s.finisher().retranscribeSavedAudio());
    ASSERT_TRUE(test::waitUntil([&] { return script->calls.size() == 2; }, 30s));
    clock->advance(10s);
    ASSERT_TRUE(test::waitUntil([&] { return first->done && second->done; }, 60s));
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"Second pass"});
    EXPECT_FALSE(s.finisher().isRecoveringArchivedTranscript());
    EXPECT_FALSE(s.finisher().isManualRetranscriptionRunning());
}

// The meeting's lines changed while its sync is out, in its transcript and its files (a resume, a pass's choice).
void changeLinesWhileTheSyncIsOut(TranscriptionSession& s, const QString& meetingID, const QList<TranscriptSegment>& lines)
{
    s.transcript().setSegments(lines);
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(meetingID);
    files->rewriteSegments(PersistedTranscriptSegment::fromSegments(lines));
    TranscriptCheckpoint checkpoint = *files->loadCheckpoint();
    checkpoint.segments = PersistedTranscriptSegment::fromSegments(lines);
    files->writeCheckpoint(checkpoint);
}

// The success comes after the meeting's lines changed in a way that keeps every word and the meeting was left for
// another: the history keeps the changed lines, not synced, and the files went once it held them; only the very
// lines sent count as synced.
TEST_F(SessionSyncTest, ALateSuccessCountsOnlyForTheLinesItSent)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    for (const test::SentLineVariant& variant : test::sentLineVariants(start)) {
        SCOPED_TRACE(variant.name);
        web.clearRequests();
        const MeetingHistoryEntry first = savedWithFiles(test::sentMeetingLines(start), Fake::clientID);
        const MeetingHistoryEntry second = savedInHistory(QStringLiteral("meeting b"));
        s.openHistoryMeeting(first);
        auto pending = syncHeldOut(s);
        changeLinesWhileTheSyncIsOut(s, first.id, variant.lines);
        // The meeting is the session's own now (resumed and stopped): leaving it saves its lines.
        TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, std::nullopt);
        s.openHistoryMeeting(second);
        ASSERT_EQ(describedLines(MeetingHistoryStore::readSegments(first.id)), describedLines(variant.lines));

        web.releaseHeld();
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
        test::settle();
        const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(first.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->synced, variant.identical());
        EXPECT_EQ(stored->detailPath, Fake::detailPath);
        EXPECT_EQ(describedLines(MeetingHistoryStore::readSegments(first.id)), describedLines(variant.lines))
            << "the history's lines";
        EXPECT_EQ(filesLeft(first.id), QStringList());
        s.openHistoryMeeting(*stored);
        EXPECT_EQ(describedLines(s.transcript().segments()), describedLines(variant.lines));
        EXPECT_EQ(s.hasSyncedThisTranscript(), variant.identical());
        EXPECT_EQ(MeetingPaneRules::syncButtonEnabled(s.canSync(), s.hasSyncedThisTranscript()), !variant.identical());
    }
}

// The lines on screen change while the sync is out and the meeting stays open: the success counts only for the very
// lines sent; otherwise the meeting keeps its lines and files, not synced, with Sync offered.
TEST_F(SessionSyncTest, ASuccessForTheOpenMeetingCountsOnlyForTheLinesItSent)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    for (const test::SentLineVariant& variant : test::sentLineVariants(start)) {
        SCOPED_TRACE(variant.name);
        web.clearRequests();
        const MeetingHistoryEntry entry = savedWithFiles(test::sentMeetingLines(start), Fake::clientID);
        s.openHistoryMeeting(entry);
        auto pending = syncHeldOut(s);
        s.transcript().setSegments(variant.lines);

        web.releaseHeld();
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
        test::settle();
        EXPECT_EQ(describedLines(s.transcript().segments()), describedLines(variant.lines));
        EXPECT_EQ(s.hasSyncedThisTranscript(), variant.identical());
        EXPECT_EQ(s.syncState(), variant.identical() ? SessionSyncState::success(Fake::recordID, Fake::detailPath)
                                                     : SessionSyncState::syncedBeforeChanges());
        EXPECT_EQ(MeetingPaneRules::syncButtonEnabled(s.canSync(), s.hasSyncedThisTranscript()), !variant.identical());
        const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(entry.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->synced, variant.identical());
        EXPECT_EQ(describedLines(MeetingHistoryStore::readSegments(entry.id)), describedLines(variant.lines));
        if (variant.identical())
            EXPECT_EQ(filesLeft(entry.id), QStringList());
        else
            EXPECT_EQ(filesLeft(entry.id).join(' '), QStringLiteral("-me.pcm -segments.jsonl -checkpoint.json"));
    }
}

// A start finds a synced meeting's files (a kill cut the removal short, or the list kept an older synced entry): it
// removes them only when they and the history hold the very lines the sync sent; otherwise, and for an entry synced
// before the sent lines were kept, the meeting is restored, not synced.
TEST_F(SessionSyncTest, AStartRemovesOnlyFilesHoldingTheLinesTheSyncSent)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QList<PersistedTranscriptSegment> sent = PersistedTranscriptSegment::fromSegments(test::sentMeetingLines(start));
    struct Case {
        std::string name;
        QList<TranscriptSegment> lines;
        bool keptLines;  // the entry records the lines its sync sent
        bool removed;
    };
    std::vector<Case> cases;
    for (const test::SentLineVariant& variant : test::sentLineVariants(start))
        cases.push_back({variant.name, variant.lines, true, variant.identical()});
    cases.push_back({"synced before the sent lines were kept", test::sentMeetingLines(start), false, false});
    create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The files and the history's lines hold `c.lines`; the entry says synced with the lines sent.
        MeetingHistoryEntry entry = savedWithFiles(c.lines, Fake::clientID);
        entry.synced = true;
        entry.detailPath = Fake::detailPath;
        entry.textDigest = entry.syncedTextDigest = MeetingHistoryEntry::digestOfWords(sent);
        if (c.keptLines)
            entry.textLinesDigest = entry.syncedLinesDigest = MeetingHistoryEntry::digestOfLines(sent);
        MeetingHistoryStore::mergeEntry(entry);
        ASSERT_TRUE(MeetingHistoryStore::entry(entry.id).value_or(MeetingHistoryEntry{}).synced);

        session.reset();
        TranscriptionSession& next = create();
        MeetingHistoryStore::importCheckpoints();
        next.recoverInterruptedMeeting();
        if (c.removed) {
            EXPECT_FALSE(next.run().id().has_value());
            EXPECT_EQ(filesLeft(entry.id), QStringList());
            EXPECT_TRUE(MeetingHistoryStore::entry(entry.id).value_or(MeetingHistoryEntry{}).synced);
        } else {
            // Restored and finished again: its lines stay on disk (its audio, all of it transcribed, goes as a
            // finished meeting's does).
            EXPECT_EQ(next.run().id(), entry.id);
            EXPECT_FALSE(next.transcript().segments().isEmpty());
            EXPECT_FALSE(next.hasSyncedThisTranscript());
            EXPECT_TRUE(filesLeft(entry.id).contains(QStringLiteral("-segments.jsonl")));
            EXPECT_TRUE(filesLeft(entry.id).contains(QStringLiteral("-checkpoint.json")));
            next.cancelTranscriptWork();
            TranscriptPersistence::create(entry.id)->deleteTranscriptFiles();
        }
    }
}

// A meeting whose audio awaits its language, synced, then resumed (or synced while it recorded), and ended by a kill
// before a pass chose its text: its checkpoint is not marked finished, and no model is installed here. The next start
// never takes its files for a removal cut short: holding nothing beyond the lines its sync sent, it is kept as "Done"
// keeps it (listed, synced, not restored, its checkpoint now finished); otherwise it is restored. Its files stay past
// the 48 hours and go at its 30 days, either way.
TEST_F(SessionSyncTest, AStartNeverRemovesASyncedMeetingWhoseAudioAwaitsItsLanguage)
{
    enum class Outcome { keptFinished, restored, leftBe, removed };
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QList<PersistedTranscriptSegment> sent = PersistedTranscriptSegment::fromSegments(test::sentMeetingLines(start));
    QList<TranscriptSegment> changedLines;
    for (const test::SentLineVariant& variant : test::sentLineVariants(start))
        if (!variant.identical() && changedLines.isEmpty())
            changedLines = variant.lines;
    const struct {
        const char* name;
        QList<TranscriptSegment> lines;
        double audioBeyondSeconds;  // recorded after the last line, never recognised
        qint64 startedDaysAgo;      // the checkpoint is updated as long ago, when older than 2 days
        Outcome outcome;
    } rows[] = {
        {"the lines sent, nothing beyond", test::sentMeetingLines(start), 0, 0, Outcome::keptFinished},
        {"a line the sync never sent", changedLines, 0, 0, Outcome::restored},
        {"audio beyond the lines sent", test::sentMeetingLines(start), 3, 0, Outcome::restored},
        {"updated three days ago", test::sentMeetingLines(start), 0, 3, Outcome::leftBe},
        {"started 31 days ago", test::sentMeetingLines(start), 0, 31, Outcome::removed},
    };
    create();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MeetingHistoryEntry entry = savedWithFiles(row.lines, Fake::clientID);
        const TranscriptPersistence files = TranscriptPersistence::create(entry.id).value();
        TranscriptCheckpoint checkpoint = files.loadCheckpoint().value();
        checkpoint.meetingLanguage = KeptMeetingLanguage::of(
            MeetingLanguage(TranscriptionSpeechLanguage::chinese, EnglishSpellingPreference::american), true);
        checkpoint.audioAwaitsLanguage = true;
        checkpoint.finished = false;
        if (row.startedDaysAgo > 0) {
            checkpoint.startedAt = QDateTime::currentDateTimeUtc().addDays(-row.startedDaysAgo);
            checkpoint.updatedAt = row.startedDaysAgo > 2 ? checkpoint.startedAt : QDateTime::currentDateTimeUtc();
            entry.startedAt = entry.updatedAt = checkpoint.startedAt;
        }
        ASSERT_TRUE(files.writeCheckpoint(checkpoint));
        if (row.audioBeyondSeconds > 0)
            TranscriptPersistence::appendData(loudPCM(row.audioBeyondSeconds), files.micPCMPath());
        entry.synced = true;
        entry.detailPath = Fake::detailPath;
        entry.textDigest = entry.syncedTextDigest = MeetingHistoryEntry::digestOfWords(sent);
        entry.textLinesDigest = entry.syncedLinesDigest = MeetingHistoryEntry::digestOfLines(sent);
        entry.audioAwaitsLanguage = true;
        MeetingHistoryStore::mergeEntry(entry);

        session.reset();
        TranscriptionSession& next = create();
        MeetingHistoryStore::importCheckpoints();
        next.recoverInterruptedMeeting();
        const QStringList allFiles{QStringLiteral("-me.pcm"), QStringLiteral("-segments.jsonl"),
                                   QStringLiteral("-checkpoint.json")};
        switch (row.outcome) {
        case Outcome::keptFinished: {
            EXPECT_FALSE(next.run().id().has_value()) << "restored";
            EXPECT_EQ(filesLeft(entry.id), allFiles);
            const std::optional<TranscriptCheckpoint> after = files.loadCheckpoint();
            ASSERT_TRUE(after.has_value());
            EXPECT_TRUE(after->finished);
            EXPECT_TRUE(after->audioAwaitsLanguage);
            EXPECT_TRUE(MeetingHistoryStore::entry(entry.id).value_or(MeetingHistoryEntry{}).synced);
            // And so at every later start: listed and left be.
            session.reset();
            TranscriptionSession& later = create();
            later.recoverInterruptedMeeting();
            EXPECT_FALSE(later.run().id().has_value()) << "restored at a later start";
            EXPECT_EQ(filesLeft(entry.id), allFiles);
            break;
        }
        case Outcome::restored:
            EXPECT_EQ(next.run().id(), entry.id);
            EXPECT_FALSE(next.transcript().segments().isEmpty());
            EXPECT_FALSE(next.hasSyncedThisTranscript());
            EXPECT_TRUE(next.run().audioAwaitsLanguage());
            ASSERT_TRUE(test::waitUntil([&] { return !next.finisher().isRecoveringArchivedTranscript(); }, 60s));
            EXPECT_EQ(filesLeft(entry.id), allFiles);
            next.cancelTranscriptWork();
            break;
        case Outcome::leftBe:
            EXPECT_FALSE(next.run().id().has_value());
            EXPECT_EQ(filesLeft(entry.id), allFiles);
            break;
        case Outcome::removed:
            EXPECT_FALSE(next.run().id().has_value());
            EXPECT_EQ(filesLeft(entry.id), QStringList());
            break;
        }
        files.deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(entry.id);
    }
}

// A late success while the meeting records again, then a Stop whose write of the history list the disk refuses: the
// list still says synced, while the files and the history's lines hold a line the record never got. The next start
// restores the meeting, not synced, and removes nothing.
TEST_F(SessionSyncTest, AStopTheHistoryListRefusedAfterALateSuccessLeavesTheMeetingForTheNextStart)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QList<TranscriptSegment> sent = spoken(start, {{"Me", "the budget is approved"}});
    const MeetingHistoryEntry entry = savedWithFiles(sent, Fake::clientID);
    s.openHistoryMeeting(entry);
    auto pending = syncHeldOut(s);

    // Recording again when the success comes, before a new line: the history takes the lines sent as synced.
    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::recording());
    web.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
    test::settle();
    ASSERT_TRUE(MeetingHistoryStore::entry(entry.id).value_or(MeetingHistoryEntry{}).synced);
    // Then a new line reaches the transcript, the segment file and the checkpoint.
    const QList<TranscriptSegment> recorded =
        spoken(start, {{"Me", "the budget is approved"}, {"Them", "and the new office opens in june"}});
    changeLinesWhileTheSyncIsOut(s, entry.id, recorded);

    {
        const test::RefusedFileWrites fullDisk(QStringLiteral("history.json"));
        TranscriptionSessionTestAccess::setStatus(s, SessionStatus::paused());
        test::settle();
        ASSERT_GT(fullDisk.refused(), 0);
    }
    EXPECT_FALSE(s.hasSyncedThisTranscript());
    // The list refused the mark that comes before the lines: neither the lines nor the entry were written.
    ASSERT_EQ(describedLines(MeetingHistoryStore::readSegments(entry.id)), describedLines(sent));
    ASSERT_TRUE(MeetingHistoryStore::entry(entry.id).value_or(MeetingHistoryEntry{}).synced) << "the list as it stood";

    session.reset();
    TranscriptionSession& next = create();
    MeetingHistoryStore::importCheckpoints();
    next.recoverInterruptedMeeting();
    EXPECT_EQ(next.run().id(), entry.id);
    EXPECT_EQ(textsOf(next.transcript().segments()), textsOf(recorded));
    EXPECT_FALSE(next.hasSyncedThisTranscript());
    EXPECT_TRUE(filesLeft(entry.id).contains(QStringLiteral("-segments.jsonl")));
    EXPECT_TRUE(filesLeft(entry.id).contains(QStringLiteral("-checkpoint.json")));
    next.cancelTranscriptWork();
}

// The labels of lines, in order.
QStringList speakersOf(const QList<PersistedTranscriptSegment>& lines)
{
    QStringList speakers;
    for (const PersistedTranscriptSegment& line : lines)
        speakers.append(line.speakerLabel);
    return speakers;
}

QStringList speakersOf(const QList<TranscriptSegment>& lines)
{
    return speakersOf(PersistedTranscriptSegment::fromSegments(lines));
}

// The speakers a sync request sent, in order.
QStringList speakersSent(const RecordedRequest& request)
{
    QStringList speakers;
    for (const QJsonValue& segment : QJsonDocument::fromJson(request.body).object().value("segments").toArray())
        speakers.append(segment.toObject().value("speaker").toString());
    return speakers;
}

// A meeting of three: the user, and two speakers of the system audio numbered 1 and 2.
QList<TranscriptSegment> meetingOfThree(const QDateTime& start)
{
    QList<TranscriptSegment> lines =
        spoken(start, {{"Me", "the budget is approved"}, {"Speaker 1", "send it to finance"}, {"Speaker 2", "agreed"}});
    lines[1].themSpeakerIndex = 2;
    lines[2].themSpeakerIndex = 3;
    return lines;
}

void renameSpeaker(TranscriptionSession& s, qint64 speaker, const QString& name)
{
    s.beginEditingSpeaker(speaker);
    s.namingEdit().setEditingThemSpeakerName(name);
    s.commitSpeakerRename();
}

const QString syncedBeforeChangesLine =
    QStringLiteral("Synced before the latest changes: Sync sends the whole meeting again as a new record.");

// A speaker renamed "Ana" while the meeting's sync is out keeps that name, the meeting left or still open: the
// record holds the old name, so the meeting is not synced, and the bar says so with Sync offered. Left, the history
// holds the name and the files went; still open, they stay.
// The next Sync sends the new name and the line goes.
TEST_F(SessionSyncTest, ARenameWhileTheSyncIsOutKeepsTheNewName)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QList<TranscriptSegment> lines = meetingOfThree(start);
    const QStringList renamed{"Me", "Ana", "Speaker 2"};
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "still open");
        web.clearRequests();
        const MeetingHistoryEntry first = savedWithFiles(lines, Fake::clientID);
        const MeetingHistoryEntry second = savedInHistory(QStringLiteral("meeting b"));
        s.openHistoryMeeting(first);
        ASSERT_EQ(speakersOf(s.transcript().segments()), (QStringList{"Me", "Speaker 1", "Speaker 2"}));
        // The meeting just recorded and stopped, not one opened from the history.
        TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, std::nullopt);
        auto pending = syncHeldOut(s);

        renameSpeaker(s, 2, QStringLiteral("Ana"));
        ASSERT_EQ(speakersOf(s.transcript().segments()), renamed);
        if (left)
            s.openHistoryMeeting(second);

        web.releaseHeld();
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
        test::settle();
        const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(first.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_FALSE(stored->synced);
        EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(first.id)), renamed) << "the history's lines";
        EXPECT_EQ(filesLeft(first.id).join(' '),
                  left ? QString() : QStringLiteral("-me.pcm -segments.jsonl -checkpoint.json"));
        if (left)
            s.openHistoryMeeting(*stored);
        EXPECT_EQ(speakersOf(s.transcript().segments()), renamed);
        EXPECT_EQ(s.syncState(), SessionSyncState::syncedBeforeChanges());
        EXPECT_EQ(MeetingPaneRules::syncStatusInfo(s.syncState()).text, std::optional<QString>(syncedBeforeChangesLine));
        EXPECT_EQ(MeetingPaneRules::syncButtonTitle(s.syncState()), QStringLiteral("Sync to Vesk"));
        EXPECT_FALSE(s.hasSyncedThisTranscript());
        EXPECT_TRUE(MeetingPaneRules::syncButtonEnabled(s.canSync(), s.hasSyncedThisTranscript()));

        // Sync again: the record gets the new name, and the line goes.
        test::runTask(s.syncTranscript(false));
        ASSERT_EQ(syncRequests().size(), 2);
        EXPECT_EQ(speakersSent(syncRequests().constLast()), renamed);
        EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
        EXPECT_EQ(MeetingPaneRules::syncStatusInfo(s.syncState()).text, std::optional<QString>("Synced to Vesk."));
        EXPECT_TRUE(s.hasSyncedThisTranscript());
        EXPECT_TRUE(MeetingHistoryStore::entry(first.id).value_or(MeetingHistoryEntry{}).synced);
    }
}

// A synced meeting on screen whose speaker is renamed is not synced at once, with Sync offered and the line saying
// why; renamed back, it is synced again. Its history entry says what the screen said when the meeting was left.
TEST_F(SessionSyncTest, ASyncedMeetingRenamedIsNotSyncedUntilTheRenameIsTakenBack)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    for (const bool takenBack : {true, false}) {
        SCOPED_TRACE(takenBack ? "taken back" : "kept");
        web.clearRequests();
        const MeetingHistoryEntry entry = savedWithFiles(meetingOfThree(start), Fake::clientID);
        s.openHistoryMeeting(entry);
        // The meeting just recorded and stopped, whose history entry "Done" writes.
        TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, std::nullopt);
        test::runTask(s.syncTranscript(false));
        ASSERT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
        ASSERT_TRUE(s.hasSyncedThisTranscript());

        renameSpeaker(s, 2, QStringLiteral("Ana"));
        ASSERT_EQ(speakersOf(s.transcript().segments()), (QStringList{"Me", "Ana", "Speaker 2"}));
        EXPECT_FALSE(s.hasSyncedThisTranscript());
        EXPECT_EQ(s.syncState(), SessionSyncState::syncedBeforeChanges());
        EXPECT_EQ(MeetingPaneRules::syncStatusInfo(s.syncState()).text, std::optional<QString>(syncedBeforeChangesLine));
        EXPECT_TRUE(MeetingPaneRules::syncButtonEnabled(s.canSync(), s.hasSyncedThisTranscript()));
        EXPECT_FALSE(MeetingPaneRules::showsSyncAgain(s.hasSyncedThisTranscript(), s.syncState()));

        if (takenBack) {
            // An empty name gives the speaker its number back.
            renameSpeaker(s, 2, QString());
            ASSERT_EQ(speakersOf(s.transcript().segments()), (QStringList{"Me", "Speaker 1", "Speaker 2"}));
            EXPECT_TRUE(s.hasSyncedThisTranscript());
            EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
            EXPECT_FALSE(MeetingPaneRules::syncButtonEnabled(s.canSync(), s.hasSyncedThisTranscript()));
        }
        s.resetAfterMeeting();
        const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(entry.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->synced, takenBack);
        s.openHistoryMeeting(*stored);
        EXPECT_EQ(s.syncState(), takenBack ? SessionSyncState::success(entry.id, Fake::detailPath)
                                           : SessionSyncState::syncedBeforeChanges());
        EXPECT_EQ(syncRequests().size(), 1);
    }
}

// A speaker renamed "Ana", the meeting left ("Done", or another meeting opened) and opened again, with a sync of
// its lines out or none: "Ana" is shown, sent by the next Sync and kept in the history.
TEST_F(SessionSyncTest, ARenamedSpeakerKeepsItsNameWhenTheMeetingIsOpenedAgain)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QStringList renamed{"Me", "Ana", "Speaker 2"};
    for (const bool syncOut : {false, true}) {
        for (const bool done : {true, false}) {
            SCOPED_TRACE(std::string(syncOut ? "a sync out, " : "no sync out, ") + (done ? "Done" : "another opened"));
            web.clearRequests();
            const MeetingHistoryEntry first = savedWithFiles(meetingOfThree(start), Fake::clientID);
            const MeetingHistoryEntry second = savedInHistory(QStringLiteral("meeting b"));
            s.openHistoryMeeting(first);
            // The meeting just recorded and stopped, whose history entry leaving it writes.
            TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, std::nullopt);
            std::shared_ptr<test::PendingTask> pending;
            if (syncOut)
                pending = syncHeldOut(s);
            renameSpeaker(s, 2, QStringLiteral("Ana"));
            if (done)
                s.resetAfterMeeting();
            else
                s.openHistoryMeeting(second);
            ASSERT_EQ(speakersOf(MeetingHistoryStore::readSegments(first.id)), renamed) << "the history's lines";
            if (pending) {
                web.releaseHeld();
                ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
                test::settle();
            }

            s.openHistoryMeeting(*MeetingHistoryStore::entry(first.id));
            EXPECT_EQ(speakersOf(s.transcript().segments()), renamed);
            EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(first.id)), renamed) << "opening wrote the history";
            test::runTask(s.syncTranscript(false));
            ASSERT_FALSE(syncRequests().isEmpty());
            EXPECT_EQ(speakersSent(syncRequests().constLast()), renamed);
            EXPECT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
            s.openHistoryMeeting(second);
            EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(first.id)), renamed) << "after the Sync";
            EXPECT_TRUE(MeetingHistoryStore::entry(first.id).value_or(MeetingHistoryEntry{}).synced);
        }
    }
}

// A synced meeting whose "Speaker 1" was renamed "Ana" beside a "Speaker 2" opens as it was synced: the names and
// numbers its lines hold, and synced. A speaker found afterwards (as a Retry's labelling finds one) takes a number
// no line holds; a meeting whose microphone's second speaker was numbered first keeps its numbers.
TEST_F(SessionSyncTest, ASavedMeetingOpensWithTheNamesAndNumbersItsLinesHold)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const MeetingHistoryEntry entry = savedWithFiles(meetingOfThree(start), Fake::clientID);
    s.openHistoryMeeting(entry);
    TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, std::nullopt);
    renameSpeaker(s, 2, QStringLiteral("Ana"));
    test::runTask(s.syncTranscript(false));
    ASSERT_EQ(s.syncState(), SessionSyncState::success(Fake::recordID, Fake::detailPath));
    s.resetAfterMeeting();

    s.openHistoryMeeting(*MeetingHistoryStore::entry(entry.id));
    EXPECT_EQ(speakersOf(s.transcript().segments()), (QStringList{"Me", "Ana", "Speaker 2"}));
    EXPECT_EQ(s.syncState(), SessionSyncState::success(entry.id, Fake::detailPath));
    EXPECT_EQ(MeetingPaneRules::syncButtonTitle(s.syncState()), QStringLiteral("Synced"));
    EXPECT_TRUE(s.hasSyncedThisTranscript());
    // A new voice on the system audio, which matches none the registry knows.
    ThemSpeakerRegistry& them = s.themSpeakerRegistry();
    const QMap<qint64, qint64> found = them.assignSessionSpeakers({{1, VoiceFeatureVector{1.0f, 0.0f, 0.0f}}}, {1}, {});
    ASSERT_EQ(found.size(), 1);
    const qint64 newcomer = found.value(1);
    EXPECT_FALSE(QList<qint64>({2, 3}).contains(newcomer));
    const QString newcomerLabel = them.label(newcomer, 0);
    EXPECT_NE(newcomerLabel, QStringLiteral("Speaker 2")) << "a second \"Speaker 2\"";
    EXPECT_NE(newcomerLabel, QStringLiteral("Ana"));
    EXPECT_EQ(them.label(3, 0), QStringLiteral("Speaker 2"));
    EXPECT_EQ(them.label(2, 0), QStringLiteral("Ana"));

    // The microphone's second speaker was shown as "Speaker 1" before the system audio's two were numbered.
    QList<TranscriptSegment> micFirst = spoken(
        start, {{"Speaker 1", "who is the second voice here"}, {"Speaker 2", "from the call"}, {"Speaker 3", "yes"}});
    micFirst[0].meSpeakerIndex = 2;
    micFirst[1].themSpeakerIndex = 1;
    micFirst[2].themSpeakerIndex = 2;
    const MeetingHistoryEntry numbered = savedWithFiles(micFirst, Fake::clientID);
    s.openHistoryMeeting(numbered);
    EXPECT_EQ(speakersOf(s.transcript().segments()), (QStringList{"Speaker 1", "Speaker 2", "Speaker 3"}));
    test::runTask(s.syncTranscript(false));
    EXPECT_EQ(speakersSent(syncRequests().constLast()), (QStringList{"Speaker 1", "Speaker 2", "Speaker 3"}));
}

// A secret store whose reads wait, while held, until they are let go; the rest goes to the store chosen before.
class HeldSecretReads final : public SecretStore {
public:
    HeldSecretReads() : m_previous(Keychain::useStore(this)) {}
    ~HeldSecretReads() override { Keychain::useStore(m_previous); }
    int waiting() const { return m_waiting; }
    void letGo() { m_held = false; }

    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override
    {
        if (m_held)
            ++m_waiting;
        while (m_held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return co_await m_previous->read(service, account);
    }
    QCoro::Task<int> write(QString service, QString account, QString secret) override
    {
        co_return co_await m_previous->write(service, account, secret);
    }
    QCoro::Task<int> remove(QString service, QString account) override
    {
        co_return co_await m_previous->remove(service, account);
    }

private:
    SecretStore* m_previous;
    bool m_held = true;
    int m_waiting = 0;
};

// Finishing ends while the sync reads the token: the line waiting for the transcription gives way to the upload's
// as the request goes out.
TEST_F(SessionSyncTest, TheUploadIsShownWhenFinishingEndsWhileTheTokenIsRead)
{
    clock.emplace();
    TranscriptionSession& s = signedInWithClient();
    const TranscriptPersistence files = openSavedMeeting(s, spoken(QDateTime::currentDateTimeUtc(), {{"Me", "live"}}));
    s.finisher().setSleepInhibitor(slowInhibitor);
    TranscriptionSessionTestAccess::setStatus(s, SessionStatus::recording());
    QList<SessionSyncState> stateAtRequest;
    QObject::connect(&web, &test::FakeWebService::requestReceived, &web, [&](const RecordedRequest& request) {
        if (request.path == Fake::syncPath)
            stateAtRequest.append(s.syncState());
    });

    HeldSecretReads keyring;
    auto pending = test::startTask(s.syncTranscript(false));
    ASSERT_EQ(s.syncState(), SessionSyncState::waitingForTranscript());
    ASSERT_TRUE(test::waitUntil([&] { return keyring.waiting() > 0; }, 30s)) << "the token was not read";
    clock->advance(10s);
    ASSERT_TRUE(test::waitUntil([&] { return !s.finisher().runningFinishingWork(); }, 60s));
    EXPECT_EQ(s.syncState(), SessionSyncState::waitingForTranscript()) << "the token is still being read";

    keyring.letGo();
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 60s));
    ASSERT_EQ(syncRequests().size(), 1);
    EXPECT_EQ(stateAtRequest, QList<SessionSyncState>{SessionSyncState::syncing()});
    EXPECT_EQ(MeetingPaneRules::syncStatusInfo(stateAtRequest.value(0)).text,
              std::optional<QString>(QStringLiteral("Uploading transcript to Vesk\u2026")));
    EXPECT_EQ(s.syncState().kind(), SessionSyncState::Kind::success);
}

// Successes of two meetings held at once, handed back while settling one changes the status: each once, with the
// lines it sent.
TEST_F(SessionSyncTest, HeldSuccessesAreHandedBackOnceEach)
{
    TranscriptionSession& s = create();
    SessionStatus status = SessionStatus::recording();
    SyncSettlements settlements(status, s.run(), s.finisher());
    QStringList handedBack;
    QObject::connect(&settlements, &SyncSettlements::due, &settlements,
                     [&](const QString& meetingID, const QString& sentLines) {
                         handedBack.append(meetingID + QLatin1Char('=') + sentLines);
                         // The settlement ends the recording, as it does for a paused meeting whose files go.
                         if (status != SessionStatus::idle()) {
                             status = SessionStatus::idle();
                             settlements.review();
                         }
                     });
    const QString first = MeetingID::create();
    const QString third = MeetingID::create();
    s.run().adoptID(first);
    settlements.hold(first, QStringLiteral("first lines"));
    ASSERT_TRUE(handedBack.isEmpty()) << "held while its meeting records";
    // Another meeting is in the run when the next success comes: both are due at once.
    s.run().adoptID(MeetingID::create());
    settlements.hold(third, QStringLiteral("third lines"));
    handedBack.sort();
    QStringList expected{first + QStringLiteral("=first lines"), third + QStringLiteral("=third lines")};
    expected.sort();
    EXPECT_EQ(handedBack, expected) << "handed back: " << handedBack.join(QLatin1String(", ")).toStdString();
}


// ---- A speaker named in a meeting opened from the history ----

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored entry marked synced with the lines it holds now, as a sync of them leaves it; `linesKept` false: as an
// entry synced before the sent lines were kept (its words only).
MeetingHistoryEntry markedSynced(const MeetingHistoryEntry& entry, bool linesKept)
{
    MeetingHistoryEntry synced = entry;
    const QList<PersistedTranscriptSegment> lines = MeetingHistoryStore::readSegments(entry.id);
    synced.synced = true;
    synced.detailPath = Fake::detailPath;
    synced.textDigest = MeetingHistoryEntry::digestOfWords(lines);
    synced.syncedTextDigest = synced.textDigest;
    if (linesKept) {
        synced.textLinesDigest = MeetingHistoryEntry::digestOfLines(lines);
        synced.syncedLinesDigest = synced.textLinesDigest;
    }
    MeetingHistoryStore::mergeEntry(synced);
    return *MeetingHistoryStore::entry(entry.id);
}

// Named, changed back, and left in every way: the history holds the name at once, synced exactly while its lines
// are the ones synced, and the meeting's own files hold it too while they are there.
TEST_F(SessionSyncTest, ASpeakerNamedInAMeetingOpenedFromTheHistoryIsSavedAtOnce)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QStringList named{"Me", "Speaker 1", "Bo"};
    const QStringList numbered{"Me", "Speaker 1", "Speaker 2"};
    enum class Leaving { close, anotherOpened, killed };
    for (const Leaving leaving : {Leaving::close, Leaving::anotherOpened, Leaving::killed}) {
        for (const bool takenBack : {false, true}) {
            SCOPED_TRACE(std::string(leaving == Leaving::close           ? "Close"
                                     : leaving == Leaving::anotherOpened ? "another opened"
                                                                         : "left without a word")
                         + (takenBack ? ", taken back" : ", kept"));
            const MeetingHistoryEntry entry = markedSynced(savedWithFiles(meetingOfThree(start), Fake::clientID), true);
            const MeetingHistoryEntry other = savedInHistory(QStringLiteral("meeting b"));
            s.openHistoryMeeting(entry);
            ASSERT_EQ(speakersOf(s.transcript().segments()), numbered);
            ASSERT_EQ(s.syncState(), SessionSyncState::success(entry.id, Fake::detailPath));
            ASSERT_TRUE(s.run().files().has_value());

            renameSpeaker(s, 3, QStringLiteral("Bo"));
            ASSERT_EQ(speakersOf(s.transcript().segments()), named);
            // At once: the history, and the meeting's files (the checkpoint with the name, the lines with it).
            EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(entry.id)), named);
            EXPECT_FALSE(MeetingHistoryStore::entry(entry.id).value_or(MeetingHistoryEntry{}).synced);
            const TranscriptPersistence files = *TranscriptPersistence::create(entry.id);
            EXPECT_EQ(speakersOf(files.loadSegments()), named);
            const std::optional<TranscriptCheckpoint> checkpoint = files.loadCheckpoint();
            ASSERT_TRUE(checkpoint.has_value());
            EXPECT_EQ(speakersOf(checkpoint->segments), named);
            EXPECT_EQ(checkpoint->themSpeakerCustomNames.value_or(QMap<QString, QString>{}).value("3"), "Bo");
            if (takenBack) {
                renameSpeaker(s, 3, QString());
                ASSERT_EQ(speakersOf(s.transcript().segments()), numbered);
                EXPECT_EQ(s.syncState(), SessionSyncState::success(entry.id, Fake::detailPath));
            }
            const QStringList expected = takenBack ? numbered : named;
            if (leaving == Leaving::close)
                s.resetAfterMeeting();
            else if (leaving == Leaving::anotherOpened)
                s.openHistoryMeeting(other);

            const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(entry.id);
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->synced, takenBack);
            EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(entry.id)), expected);
            s.openHistoryMeeting(*stored);
            EXPECT_EQ(speakersOf(s.transcript().segments()), expected);
            EXPECT_EQ(s.syncState(), takenBack ? SessionSyncState::success(entry.id, Fake::detailPath)
                                               : SessionSyncState::syncedBeforeChanges());
            EXPECT_EQ(s.hasSyncedThisTranscript(), takenBack);
            s.resetAfterMeeting();
        }
    }
    EXPECT_TRUE(syncRequests().isEmpty());
}

// An entry synced before the lines its sync sent were kept is judged by its words, which a name leaves as they were:
// its first rename makes it not synced all the same, on the bar and in the history. One never synced stays so.
TEST_F(SessionSyncTest, ARenameMakesAnEntrySyncedBeforeItsLinesWereKeptNotSynced)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    for (const bool synced : {true, false}) {
        SCOPED_TRACE(synced ? "synced by its words" : "never synced");
        MeetingHistoryEntry entry = savedWithFiles(meetingOfThree(start), Fake::clientID);
        if (synced)
            entry = markedSynced(entry, false);
        s.openHistoryMeeting(entry);
        ASSERT_EQ(s.hasSyncedThisTranscript(), synced);
        renameSpeaker(s, 2, QStringLiteral("Ana"));
        EXPECT_FALSE(s.hasSyncedThisTranscript());
        EXPECT_EQ(s.syncState(), synced ? SessionSyncState::syncedBeforeChanges() : SessionSyncState::idle());
        const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(entry.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_FALSE(stored->synced);
        EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(entry.id)), (QStringList{"Me", "Ana", "Speaker 2"}));
        s.resetAfterMeeting();
    }
}

// ---- A saved meeting whose lines cannot be read ----

// The one file the lines at `path` were set aside as, in the history folder; empty when there is none or more than
// one. Its name must date it within [from, to], when it was set aside.
QString setAsideBetween(const QString& path, const QDateTime& from, const QDateTime& to)
{
    const QFileInfo lines(path);
    const QString prefix = lines.fileName() + QStringLiteral(".unreadable-");
    const QStringList names = QDir(*MeetingHistoryStore::folder()).entryList({prefix + QLatin1Char('*')}, QDir::Files);
    if (names.size() != 1)
        return {};
    QDateTime dated = QDateTime::fromString(names.first().mid(prefix.size()), QStringLiteral("yyyyMMdd-HHmmss"));
    dated.setTimeSpec(Qt::UTC);
    if (!dated.isValid() || dated < from.addMSecs(-from.time().msec()) || dated > to)
        return {};
    return QDir(*MeetingHistoryStore::folder()).filePath(names.first());
}

// Lines that are there but none of which this version reads are moved aside, dated when they were set aside, never
// deleted; the entry goes, the screen stays, and the history list says so with the folder that keeps them.
TEST_F(SessionSyncTest, ASavedMeetingWithNoReadableLineIsSetAsideNotDeleted)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases{
        {"every line damaged", QByteArray("{\"speakerLabel\":\"Me\",\"text\":\"cut off\n{\"text\":12}\nnot json\n")},
        {"not UTF-8", QByteArray("{\"speakerLabel\":\"Me\",\"text\":\"caf\xe9 au lait\",\"date\":100000}\n")},
    };
    TranscriptionSession& s = signedInWithClient();
    for (const bool meetingOnScreen : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (meetingOnScreen ? ", a meeting on screen" : ", nothing on screen"));
            const MeetingHistoryEntry shown = savedInHistory(QStringLiteral("meeting on screen"));
            if (meetingOnScreen)
                s.openHistoryMeeting(shown);
            const MeetingHistoryEntry entry = savedInHistory(QStringLiteral("damaged"));
            const QString path = MeetingHistoryStore::segmentsFilePath(entry.id).value();
            test::writeBytes(path, c.bytes);
            const QList<TranscriptSegment> before = s.transcript().segments();

            const QDateTime opened = QDateTime::currentDateTimeUtc();
            s.openHistoryMeeting(entry);
            const QString kept = setAsideBetween(path, opened, QDateTime::currentDateTimeUtc());
            ASSERT_FALSE(kept.isEmpty()) << "not set aside once, dated when it was";
            EXPECT_EQ(bytesOf(kept), c.bytes) << "kept as " << kept.toStdString();
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_FALSE(MeetingHistoryStore::entry(entry.id).has_value());
            EXPECT_EQ(s.viewingHistoryMeetingID(), meetingOnScreen ? std::optional<QString>(shown.id) : std::nullopt);
            EXPECT_EQ(textsOf(s.transcript().segments()), textsOf(before));
            const QString line = s.run().processingStatusMessage().value_or(QString());
            EXPECT_TRUE(line.contains(QFileInfo(kept).fileName()) && line.contains(QLatin1String("could not be read"))
                        && line.contains(QDir::toNativeSeparators(*MeetingHistoryStore::folder())))
                << line.toStdString();
            s.resetAfterMeeting();
            QFile::remove(kept);
        }
    }
}

// The files the lines at `path` were set aside as.
QStringList setAsideOf(const QString& path)
{
    return QDir(*MeetingHistoryStore::folder())
        .entryList({QFileInfo(path).fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
}

// Lines no version reads, `megabytes` of them: far more than any meeting writes.
QByteArray unreadableLinesOf(int megabytes)
{
    const QByteArray line("{\"speakerLabel\":\"Me\",\"text\":\"written by a later version\",\"date\":\"soon\"}\n");
    return line.repeated(qsizetype(megabytes) * 1024 * 1024 / line.size() + 1);
}

// A meeting saved in the history whose lines file holds `bytes`, and that file.
std::pair<MeetingHistoryEntry, QString> savedWithLines(const QString& title, const QByteArray& bytes)
{
    const MeetingHistoryEntry entry = savedInHistory(title);
    const QString path = MeetingHistoryStore::segmentsFilePath(entry.id).value();
    test::writeBytes(path, bytes);
    // A damaged file met on opening was written long before: its pages are on the disk, and the history's own synced
    // writes during the opening do not wait for the write-back of hundreds of megabytes just made by the test.
    QFile written(path);
    if (written.open(QIODevice::ReadOnly))
        ::fdatasync(written.handle());
    return {entry, path};
}

// A saved meeting opened, on screen.
MeetingHistoryEntry openedAsOnScreen(TranscriptionSession& s)
{
    const MeetingHistoryEntry shown = savedInHistory(QStringLiteral("meeting on screen"));
    s.openHistoryMeeting(shown);
    return shown;
}

// A lines file far larger than any meeting writes is read off the GUI thread: the window answers while it is read,
// the meeting on screen stays until then, a second click reads nothing again, and the file is set aside whole.
TEST_F(SessionSyncTest, AHugeUnreadableLinesFileIsReadWhileTheWindowAnswersAndSetAsideWhole)
{
    TranscriptionSession& s = signedInWithClient();
    const MeetingHistoryEntry shown = openedAsOnScreen(s);
    const QByteArray bytes = unreadableLinesOf(200);
    const auto [entry, path] = savedWithLines(QStringLiteral("damaged"), bytes);

    test::FileTraffic traffic({MeetingHistoryStore::folder().value()});
    const QDateTime opened = QDateTime::currentDateTimeUtc();
    const test::GuiHeartbeat heartbeat;
    s.openHistoryMeeting(entry);
    EXPECT_TRUE(QFileInfo::exists(path)) << "read and set aside before the window could answer";
    EXPECT_EQ(s.viewingHistoryMeetingID(), std::optional<QString>(shown.id));
    s.openHistoryMeeting(entry);
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(path); }, std::chrono::minutes(3)));
    EXPECT_TRUE(heartbeat.keptBeating()) << "the GUI thread was held " << heartbeat.longestGapMs() << " ms";
    EXPECT_EQ(traffic.opens(entry.id + QStringLiteral("-segments.jsonl")), 1) << "a second click read it again";

    const QString kept = setAsideBetween(path, opened, QDateTime::currentDateTimeUtc());
    ASSERT_FALSE(kept.isEmpty()) << "not set aside once, dated when it was";
    EXPECT_TRUE(bytesOf(kept) == bytes) << "not kept byte for byte";
    EXPECT_FALSE(MeetingHistoryStore::entry(entry.id).has_value());
    EXPECT_EQ(s.viewingHistoryMeetingID(), std::optional<QString>(shown.id));
    QFile::remove(kept);
}

// Such a file changed while it is read (grown by a line, or only its time of change moved): what was read is not the
// file that stands, so nothing is set aside or removed, and the meeting on screen stays.
TEST_F(SessionSyncTest, ALargeLinesFileChangedWhileItIsReadIsNeitherSetAsideNorRemoved)
{
    struct Case {
        const char* name;
        std::function<bool(QFile&)> change;
    };
    const std::vector<Case> cases{
        {"grown by a line", [](QFile& file) {
             return file.open(QIODevice::Append) && file.write(unreadableLinesOf(0)) > 0;
         }},
        {"its time of change moved", [](QFile& file) {
             const QDateTime changed = QFileInfo(file).lastModified();
             return file.open(QIODevice::ReadWrite)
                    && file.setFileTime(changed.addSecs(60), QFileDevice::FileModificationTime);
         }},
    };
    TranscriptionSession& s = signedInWithClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeetingHistoryEntry shown = openedAsOnScreen(s);
        const auto [large, path] = savedWithLines(QStringLiteral("large"), unreadableLinesOf(12));
        test::FileTraffic traffic({MeetingHistoryStore::folder().value()});

        s.openHistoryMeeting(large);
        // The read takes the file's stamp before it opens the file, and what it found is looked at only once this
        // thread's loop runs again: a change made once the file is open, with the loop held, comes between the two.
        ASSERT_TRUE(test::waitHoldingTheLoop([&] { return traffic.opens(QFileInfo(path).fileName()) > 0; },
                                             std::chrono::minutes(1)));
        QFile file(path);
        ASSERT_TRUE(c.change(file));
        file.close();
        const QByteArray changed = bytesOf(path);
        ASSERT_TRUE(test::waitUntil([&] { return !TranscriptionSessionTestAccess::readsLargeLinesOf(s, large.id); },
                                    std::chrono::minutes(1)));

        EXPECT_TRUE(bytesOf(path) == changed) << "moved or changed";
        EXPECT_TRUE(setAsideOf(path).isEmpty());
        EXPECT_TRUE(MeetingHistoryStore::entry(large.id).has_value()) << "its entry removed";
        EXPECT_EQ(s.viewingHistoryMeetingID(), std::optional<QString>(shown.id));
        s.resetAfterMeeting();
        QFile::remove(path);
    }
}

// What follows the opening of such a file while it is read drops what the read found: the file stays where it is,
// and its entry stays listed. A later large file opened afterwards is read behind it, and shows when it has ended.
TEST_F(SessionSyncTest, AnOpeningAStartOrALeaveWhileALargeFileIsReadDropsTheRead)
{
    struct Case {
        const char* name;
        std::function<void(TranscriptionSession&, const MeetingHistoryEntry& other)> meanwhile;
    };
    std::optional<QCoro::Task<>> start;
    const std::vector<Case> cases{
        {"another meeting opened", [](TranscriptionSession& s, const MeetingHistoryEntry& other) {
             s.openHistoryMeeting(other);
         }},
        {"a meeting started", [&start](TranscriptionSession& s, const MeetingHistoryEntry&) {
             start.emplace(s.startMeeting());
         }},
        {"the meeting on screen left", [](TranscriptionSession& s, const MeetingHistoryEntry&) {
             s.resetAfterMeeting();
         }},
    };
    TranscriptionSession& s = signedInWithClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeetingHistoryEntry shown = savedInHistory(QStringLiteral("meeting on screen"));
        s.openHistoryMeeting(shown);
        ASSERT_EQ(s.viewingHistoryMeetingID(), std::optional<QString>(shown.id));
        const MeetingHistoryEntry large = savedInHistory(QStringLiteral("large"));
        const QString largePath = MeetingHistoryStore::segmentsFilePath(large.id).value();
        const QByteArray bytes = unreadableLinesOf(12);
        test::writeBytes(largePath, bytes);
        const MeetingHistoryEntry other = savedInHistory(QStringLiteral("another meeting"));

        s.openHistoryMeeting(large);
        c.meanwhile(s, other);
        if (start) {
            ASSERT_TRUE(test::waitUntil([&] { return start->isReady() && !s.status().isBusy(); }));
        }
        // Read behind the first on the same thread: once it is set aside, the first read has come to its end.
        const MeetingHistoryEntry later = savedInHistory(QStringLiteral("later"));
        const QString laterPath = MeetingHistoryStore::segmentsFilePath(later.id).value();
        test::writeBytes(laterPath, unreadableLinesOf(9));
        s.openHistoryMeeting(later);
        ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(laterPath); }, std::chrono::minutes(1)));

        EXPECT_TRUE(bytesOf(largePath) == bytes) << "moved or changed";
        EXPECT_TRUE(setAsideOf(largePath).isEmpty());
        EXPECT_TRUE(MeetingHistoryStore::entry(large.id).has_value()) << "its entry removed";
        start.reset();
        s.resetAfterMeeting();
        QFile::remove(largePath);
    }
}

// The entry deleted while its large lines file is read: the read finds nothing to open, set aside or remove.
TEST_F(SessionSyncTest, AnEntryDeletedWhileItsLargeFileIsReadIsNotOpenedAfterwards)
{
    TranscriptionSession& s = signedInWithClient();
    const MeetingHistoryEntry shown = openedAsOnScreen(s);
    const auto [large, largePath] = savedWithLines(QStringLiteral("large"), unreadableLinesOf(12));

    s.openHistoryMeeting(large);
    EXPECT_TRUE(setAsideOf(largePath).isEmpty()) << "set aside before the window could answer";
    s.deleteHistoryMeeting(large.id);
    const MeetingHistoryEntry later = savedInHistory(QStringLiteral("later"));
    const QString laterPath = MeetingHistoryStore::segmentsFilePath(later.id).value();
    test::writeBytes(laterPath, unreadableLinesOf(9));
    s.openHistoryMeeting(later);
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(laterPath); }, std::chrono::minutes(1)));

    EXPECT_TRUE(setAsideOf(largePath).isEmpty());
    EXPECT_FALSE(MeetingHistoryStore::entry(large.id).has_value());
    EXPECT_EQ(s.viewingHistoryMeetingID(), std::optional<QString>(shown.id));
}

// One line this version cannot read among readable ones: the meeting opens with the others, and the file is set
// aside, whole, before a rename's save writes the lines again.
TEST_F(SessionSyncTest, ALinesFileWithAnUnreadableLineIsSetAsideBeforeARenameSavesIt)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const MeetingHistoryEntry entry = savedWithFiles(meetingOfThree(start), Fake::clientID);
    const QString path = MeetingHistoryStore::segmentsFilePath(entry.id).value();
    const QByteArray original = bytesOf(path) + "{\"speakerLabel\":\"Speaker 2\",\"text\":\"written by a later version\","
                                                "\"date\":\"tomorrow\"}\n";
    test::writeBytes(path, original);
    s.openHistoryMeeting(entry);
    ASSERT_EQ(speakersOf(s.transcript().segments()), (QStringList{"Me", "Speaker 1", "Speaker 2"}));
    EXPECT_EQ(bytesOf(path), original) << "opening alone changes nothing";

    const QDateTime renamed = QDateTime::currentDateTimeUtc();
    renameSpeaker(s, 2, QStringLiteral("Ana"));
    const QString kept = setAsideBetween(path, renamed, QDateTime::currentDateTimeUtc());
    ASSERT_FALSE(kept.isEmpty()) << "not set aside once, dated when it was";
    EXPECT_EQ(bytesOf(kept), original);
    EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(entry.id)), (QStringList{"Me", "Ana", "Speaker 2"}));
}

// ---- What opening and naming cost on disk ----

QStringList trafficFolders()
{
    return {MeetingHistoryStore::folder().value(), TranscriptPersistence::recordingsDirectory().value()};
}

// A meeting opened from the history reads its lines file and its checkpoint once each, however its lines read; the
// look at the history that follows reads no checkpoint in full, kept meetings' neither.
TEST_F(SessionSyncTest, OpeningASavedMeetingReadsItsLinesAndItsCheckpointOnce)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    savedWithFiles(meetingOfThree(start.addSecs(-60)), Fake::clientID);  // another kept meeting's files
    const MeetingHistoryEntry withFiles = savedWithFiles(meetingOfThree(start), Fake::clientID);
    const MeetingHistoryEntry unreadable = savedInHistory(QStringLiteral("damaged"));
    test::writeBytes(MeetingHistoryStore::segmentsFilePath(unreadable.id).value(), "{\"text\":12}\nnot json\n");

    test::CheckpointsReadInFull checkpoints;
    test::FileTraffic traffic(trafficFolders());
    s.openHistoryMeeting(withFiles);
    ASSERT_EQ(s.viewingHistoryMeetingID(), withFiles.id);
    EXPECT_EQ(traffic.opens(withFiles.id + QStringLiteral("-segments.jsonl")), 1);
    EXPECT_EQ(checkpoints.read(), QStringList{withFiles.id + "-checkpoint.json"});

    s.openHistoryMeeting(unreadable);
    EXPECT_EQ(traffic.opens(unreadable.id + QStringLiteral("-segments.jsonl")), 1);
    EXPECT_FALSE(MeetingHistoryStore::entry(unreadable.id).has_value()) << "set aside as before";
}

// A rename's save writes the meeting's files as a chosen transcript does (the segment file emptied, the checkpoint,
// the segment file), then the history's entry marked behind its lines, the lines once and the entry once, beside the
// list the look at the history saves as every look does; it reads no lines file and no checkpoint again.
TEST_F(SessionSyncTest, ARenameWritesEachFileOnceAndReadsNothingItKnows)
{
    struct Case {
        const char* name;
        std::function<void(TranscriptionSession&)> rename;
        QString shown;
    };
    const std::vector<Case> cases{
        {"a name typed, then Done", [](TranscriptionSession& s) { renameSpeaker(s, 2, QStringLiteral("Ana")); },
         QStringLiteral("Ana")},
    };
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeetingHistoryEntry entry = savedWithFiles(meetingOfThree(start), Fake::clientID);
        s.openHistoryMeeting(entry);
        ASSERT_EQ(s.viewingHistoryMeetingID(), entry.id);
        const QString lines = entry.id + QStringLiteral("-segments.jsonl");
        const QString list = MeetingHistoryStore::folder().value().section(QLatin1Char('/'), -1)
                             + QStringLiteral("/history.json");
        const QString history = MeetingHistoryStore::folder().value().section(QLatin1Char('/'), -1) + QLatin1Char('/');

        test::CheckpointsReadInFull checkpoints;
        test::FileTraffic traffic(trafficFolders());
        c.rename(s);
        EXPECT_EQ(traffic.writes(),
                  (QStringList{QStringLiteral("Recordings/") + lines, QStringLiteral("Recordings/") + entry.id
                                                                          + QStringLiteral("-checkpoint.json"),
                               QStringLiteral("Recordings/") + lines, list, history + lines, list, list}));
        EXPECT_EQ(traffic.opens(lines), 0) << "the history's lines file was read again";
        EXPECT_EQ(checkpoints.read(), QStringList()) << "a checkpoint was read in full";
        EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(entry.id)),
                  (QStringList{QStringLiteral("Me"), c.shown, QStringLiteral("Speaker 2")}));
        EXPECT_EQ(speakersOf(TranscriptPersistence::create(entry.id)->loadCheckpoint().value().segments),
                  (QStringList{QStringLiteral("Me"), c.shown, QStringLiteral("Speaker 2")}));
        s.resetAfterMeeting();
    }
}

// The first rename after an opening writes each file as a later rename to the same name does, and each line as its
// own JSON text, over texts JSON escapes: whatever a save keeps of the lines written before it, or is given ready
// from the opening, the bytes stay those of the lines as they stand.
TEST_F(SessionSyncTest, TheFirstRenameAfterAnOpeningWritesWhatALaterRenameWrites)
{
    const QStringList texts{QStringLiteral("a \"quoted\" word and a back\\slash"),
                            QStringLiteral("a line\nbroken, a\ttab and a bell \x07"),
                            QStringLiteral("caf\u00e9, \u65e5\u672c\u8a9e and \U0001F600 </script>"),
                            QStringLiteral("1234567890.5e-3 and \u2028 a separator"),
                            QStringLiteral("   blanks around   ")};
    TranscriptionSession& s = signedInWithClient();
    const QList<TranscriptSegment> lines =
        twoSpeakersTakingTurns([&](int i) { return texts[i % texts.size()] + QString::number(i); });
    const MeetingHistoryEntry entry = savedWithFiles(lines, std::nullopt);
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(entry.id);
    ASSERT_TRUE(files.has_value());
    const QString history = MeetingHistoryStore::segmentsFilePath(entry.id).value();
    // The checkpoint says when it was written: that stamp alone differs between two saves.
    const auto written = [&] {
        static const QRegularExpression stamp(QStringLiteral("\"updatedAt\":[-0-9.e+]+"));
        const QByteArray checkpoint = QString::fromUtf8(test::readBytes(files->checkpointPath()))
                                          .replace(stamp, QStringLiteral("\"updatedAt\":0"))
                                          .toUtf8();
        return QList<QByteArray>{test::readBytes(files->segmentsPath()), checkpoint, test::readBytes(history)};
    };
    s.openHistoryMeeting(entry);
    ASSERT_EQ(s.viewingHistoryMeetingID(), entry.id);
    ASSERT_TRUE(s.run().files().has_value());
    // A user looks at the meeting before naming anyone: the text worked out at the opening is there.
    ASSERT_TRUE(test::waitUntil([&] { return s.transcript().isWrittenTextPrepared(); }, 30s));
    renameSpeaker(s, 2, QStringLiteral("Ana"));
    const QList<QByteArray> first = written();
    QByteArray eachLine;
    for (const TranscriptSegment& line : s.transcript().textForDisk())
        eachLine += PersistedTranscriptSegment::from(line).toJsonLine() + '\n';
    EXPECT_TRUE(eachLine.contains("\"speakerLabel\":\"Ana\""));
    EXPECT_EQ(first[0], eachLine) << "the segment file";
    EXPECT_EQ(first[2], eachLine) << "the history's lines";
    EXPECT_TRUE(first[1].contains(eachLine.left(eachLine.indexOf('\n')))) << "the checkpoint";
    renameSpeaker(s, 2, QStringLiteral("Bo"));
    renameSpeaker(s, 2, QStringLiteral("Ana"));
    EXPECT_EQ(written(), first);
}

// The digest of an opened meeting's words is weighed off the GUI thread: the first rename after the opening weighs
// no text on it, as a later rename does not, and the entry it writes says the words it holds.
TEST_F(SessionSyncTest, TheFirstRenameAfterAnOpeningWeighsNoWordsOnTheGuiThread)
{
    TranscriptionSession& s = signedInWithClient();
    const QList<TranscriptSegment> lines =
        twoSpeakersTakingTurns([](int i) { return QStringLiteral("line %1 of the meeting,  said\tonce").arg(i); });
    const MeetingHistoryEntry entry = savedWithFiles(lines, std::nullopt);
    // The words this thread weighed last are another meeting's.
    const MeetingHistoryEntry other = savedInHistory(QStringLiteral("meeting b"));
    MeetingHistoryEntry::digestOfWords(MeetingHistoryStore::readSegments(other.id));
    s.openHistoryMeeting(entry);
    ASSERT_EQ(s.viewingHistoryMeetingID(), entry.id);
    ASSERT_TRUE(test::waitUntil([&] { return TranscriptionSessionTestAccess::isWeighedWordsPrepared(s); }, 30s));
    const quint64 before = WeighedWords::weighingsOnThisThread();
    renameSpeaker(s, 2, QStringLiteral("Ana"));
    EXPECT_EQ(WeighedWords::weighingsOnThisThread(), before) << "the first rename weighed the words again";
    // Weighed afresh on a thread of its own, which keeps nothing of this one's.
    QString weighed;
    std::thread([&] {
        weighed = MeetingHistoryEntry::digestOfWords(MeetingHistoryStore::readSegments(entry.id));
    }).join();
    const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(entry.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->textDigest, weighed);
    EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(entry.id)).count(QStringLiteral("Ana")), 20);
}

// The rows of an opened meeting are shared with the list showing them: the first rename after the opening writes its
// labels into rows of their own copied off the GUI thread, where nothing changed the rows since the opening, and
// leaves the list's rows as they were. Rows changed since keep that change through the rename.
TEST_F(SessionSyncTest, TheFirstRenameAfterAnOpeningCopiesNoSharedRowsOnTheGuiThread)
{
    const QString edited = QStringLiteral("a line corrected after the opening");
    TranscriptionSession& s = signedInWithClient();
    for (const bool changedSinceOpening : {false, true}) {
        SCOPED_TRACE(changedSinceOpening ? "rows changed since the opening" : "rows as opened");
        const QList<TranscriptSegment> lines =
            twoSpeakersTakingTurns([](int i) { return QStringLiteral("line %1 of the meeting").arg(i); });
        const MeetingHistoryEntry entry = savedWithFiles(lines, std::nullopt);
        s.openHistoryMeeting(entry);
        ASSERT_EQ(s.viewingHistoryMeetingID(), entry.id);
        Transcript& transcript = s.transcript();
        ASSERT_TRUE(test::waitUntil([&] { return transcript.isOwnRowsPrepared(); }, 30s));
        if (changedSinceOpening) {
            QList<TranscriptSegment> corrected = transcript.segments();
            corrected[5].text = edited;
            transcript.setSegments(corrected);
        }
        // What the list on screen holds: the rows as they stand, sharing their array.
        const QList<TranscriptSegment> shown = transcript.segments();
        const quint64 copiesBefore = transcript.sharedRowsCopies();
        renameSpeaker(s, 2, QStringLiteral("Ana"));
        EXPECT_EQ(transcript.sharedRowsCopies(), copiesBefore + (changedSinceOpening ? 1 : 0))
            << "the rename copied the shared rows on the GUI thread";
        EXPECT_EQ(speakersOf(shown).count(QStringLiteral("Ana")), 0) << "the list's rows were written";
        ASSERT_EQ(transcript.segments().size(), shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(transcript.segments()[i].id, shown[i].id) << "row " << i;
            EXPECT_EQ(transcript.segments()[i].text.toStdString(), shown[i].text.toStdString()) << "row " << i;
            EXPECT_EQ(transcript.segments()[i].speakerLabel,
                      shown[i].themSpeakerIndex == 2 ? QStringLiteral("Ana") : shown[i].speakerLabel)
                << "row " << i;
        }
        EXPECT_EQ(transcript.segments()[5].text == edited, changedSinceOpening);
        const QList<PersistedTranscriptSegment> saved = MeetingHistoryStore::readSegments(entry.id);
        EXPECT_EQ(speakersOf(saved).count(QStringLiteral("Ana")), 20);
        EXPECT_EQ(saved.value(5).text == edited, changedSinceOpening);
    }
}

// ---- What a saved entry claims of its lines ----

std::optional<MeetingHistoryEntry> storedAsListed(const QString& meetingID)
{
    for (const MeetingHistoryEntry& entry : MeetingHistoryStore::loadAll())
        if (entry.id == meetingID)
            return entry;
    return std::nullopt;
}

// A synced meeting whose speaker is renamed "Ana" (the rename of the meeting opened from the history, or the import
// of files a rename left): the history's entry is marked behind its lines before they are written, so an entry the
// disk refuses after the lines stays behind them, synced as it was, and the meeting opens with the renamed lines and
// not synced; a mark the disk refuses writes neither the entry nor the lines, and the meeting's files stay.
TEST_F(SessionSyncTest, AnEntryWrittenInTurnWithItsLinesNeverClaimsMoreThanThem)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QStringList numbered{"Me", "Speaker 1", "Speaker 2"};
    const QStringList renamed{"Me", "Ana", "Speaker 2"};
    const QString list = QStringLiteral("MeetingHistory/history.json");
    enum class Write { rename, import };
    const struct {
        const char* name;
        Write write;
        bool markRefused;  // else the entry after the lines
    } rows[] = {
        {"a rename, the entry refused after the lines", Write::rename, false},
        {"a rename, the mark refused", Write::rename, true},
        {"an import, the entry refused after the lines", Write::import, false},
        {"an import over a lost lines file, the mark refused", Write::import, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const MeetingHistoryEntry entry = markedSynced(savedWithFiles(meetingOfThree(start), Fake::clientID), true);
        const MeetingHistoryEntry other = savedInHistory(QStringLiteral("meeting b"));
        const QString linesFile = *MeetingHistoryStore::segmentsFilePath(entry.id);
        if (row.write == Write::import) {
            // The files of a rename the history did not take: its lines marked behind them, or lost.
            QList<TranscriptSegment> lines = meetingOfThree(start);
            lines[1].speakerLabel = QStringLiteral("Ana");
            const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(entry.id);
            std::optional<TranscriptCheckpoint> checkpoint = files->loadCheckpoint();
            ASSERT_TRUE(checkpoint.has_value());
            checkpoint->segments = PersistedTranscriptSegment::fromSegments(lines);
            checkpoint->themSpeakerCustomNames = QMap<QString, QString>{{QStringLiteral("2"), QStringLiteral("Ana")}};
            checkpoint->updatedAt = QDateTime::currentDateTimeUtc();
            ASSERT_TRUE(files->writeCheckpoint(*checkpoint));
            ASSERT_TRUE(files->rewriteSegments(checkpoint->segments));
            if (row.markRefused) {
                ASSERT_TRUE(QFile::remove(linesFile));
            } else {
                MeetingHistoryEntry behind = *storedAsListed(entry.id);
                behind.linesBehind = true;
                ASSERT_TRUE(MeetingHistoryStore::mergeEntry(behind));
            }
        } else {
            s.openHistoryMeeting(entry);
            ASSERT_TRUE(s.hasSyncedThisTranscript());
        }
        const std::optional<MeetingHistoryEntry> before = storedAsListed(entry.id);
        ASSERT_TRUE(before.has_value());
        {
            const test::RefusedFileWrites fullDisk(list, ENOSPC,
                                                   row.markRefused ? QString()
                                                                   : QStringLiteral("MeetingHistory/") + QFileInfo(linesFile).fileName());
            if (row.write == Write::rename)
                renameSpeaker(s, 2, QStringLiteral("Ana"));
            else
                MeetingHistoryStore::importCheckpoints();
            EXPECT_GT(fullDisk.refused(), 0);
        }
        const std::optional<MeetingHistoryEntry> stored = storedAsListed(entry.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_FALSE(filesLeft(entry.id).isEmpty()) << "the files went though the history did not take them";
        if (row.markRefused) {
            EXPECT_EQ(*stored, *before);
            if (row.write == Write::rename) {
                EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(entry.id)), numbered);
            } else {
                EXPECT_FALSE(QFileInfo::exists(linesFile)) << "lines written under an entry that does not know them";
            }
        } else {
            EXPECT_TRUE(stored->linesBehind);
            EXPECT_TRUE(stored->synced) << "the mark changed the synced flag";
            EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(entry.id)), renamed);
            // Left and opened again: the renamed lines, which the record does not hold.
            s.openHistoryMeeting(other);
            s.openHistoryMeeting(*stored);
            ASSERT_EQ(s.viewingHistoryMeetingID(), entry.id);
            EXPECT_EQ(speakersOf(s.transcript().segments()), renamed);
            EXPECT_FALSE(s.hasSyncedThisTranscript());
            EXPECT_EQ(s.syncState(), SessionSyncState::syncedBeforeChanges());
        }
        s.resetAfterMeeting();
    }
}

// A synced meeting renamed and the rename taken back: the lines written are the ones synced, and the entry written
// after them is synced, not left behind them.
TEST_F(SessionSyncTest, ARenameTakenBackLeavesTheEntrySyncedWithItsLines)
{
    TranscriptionSession& s = signedInWithClient();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const MeetingHistoryEntry entry = markedSynced(savedWithFiles(meetingOfThree(start), Fake::clientID), true);
    s.openHistoryMeeting(entry);
    renameSpeaker(s, 2, QStringLiteral("Ana"));
    ASSERT_FALSE(storedAsListed(entry.id).value_or(MeetingHistoryEntry{}).synced);
    QList<std::optional<MeetingHistoryEntry>> steps;
    {
        const test::HistoryWriteWatch watch(entry.id);
        renameSpeaker(s, 2, QString());
        steps = watch.everyStep();
    }
    ASSERT_GT(steps.size(), 1) << "nothing written";
    const std::optional<MeetingHistoryEntry> stored = steps.constLast();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->synced);
    EXPECT_FALSE(stored->linesBehind);
    EXPECT_EQ(speakersOf(MeetingHistoryStore::readSegments(entry.id)), (QStringList{"Me", "Speaker 1", "Speaker 2"}));
    s.resetAfterMeeting();
    s.openHistoryMeeting(*MeetingHistoryStore::entry(entry.id));
    EXPECT_TRUE(s.hasSyncedThisTranscript());
}

}  // namespace
