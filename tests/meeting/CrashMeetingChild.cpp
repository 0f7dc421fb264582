// The meeting program a crash test kills: this test program started again as a child that runs one session
// against the test's real sound server and obeys one command per line on its standard input, answering on its
// standard output. Each run is one launch of the application: the test kills it (SIGKILL) at the moment it wants,
// then starts it again to see what the next launch restores.
#include "ChildRole.h"
#include "FakeSpeakerModels.h"
#include "LiveMeetingRig.h"
#include "audio/MixedAudioCaptureService.h"
#include "core/AppPaths.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/transcript/Transcript.h"
#include "meeting/session/TranscriptionSession.h"
#include "speech/SpeechEngines.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "LinuxBackends.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <unistd.h>

namespace vesk::test {

namespace {

using namespace std::chrono_literals;
using Kind = TranscriptionSession::Status::Kind;

// Commands and answers: "recover" → "recovered <state>"; "start" → "recording <id>"; "start-loading" (the model
// load hangs) → "loading <id>"; "stall" (every recognition hangs) → "stalled"; "heard <n>" (clip n's text is in
// the transcript) → "heard <n>"; "checkpoint" → "checkpointed" once the next checkpoint is on disk; "block" →
// "blocking", after which the next checkpoint write stops between its temporary file and the rename and says
// "blocked <status>"; "stop-blocking" (the same for finishing's first write, then Stop) → "stopped";
// "reset" → "reset <history texts>"; "reset-stopped-at <n>" (the same, the program stopping just before the n-th
// removal of the meeting's files) → "removing <file name>"; "quit" ends the program at once. "choose" (a title, a
// date, a filing and a client for the first remote speaker, whose name it gives) → "chosen <that speaker's number>".
// <state> is a JSON object: id, texts, status, audio (audio files still there), title, date, workspace, client, names
// (the remote speakers' given names), links (their client links) and labelsShown (the labels the last "recover" showed before its catch-up).
// A pass over the saved audio: "sparse" → "sparse" once the live text is thin for the meeting's length (so that
// finishing transcribes the saved audio again); "forget-answers" → "forgotten" (the pass hears the clips again);
// "short-batches" → "shortened" (the pass's batches last 10 s); "stop-pass" (Stop; the pass hangs at its first
// window), "retranscribe" (the same for a re-transcription) and "start-up-stalled" (the start-up below; its
// catch-up's pass hangs at its first window) → "passing <texts>"; "stop-batch" (Stop; the pass hangs once the
// checkpoint after its first recognised batch is on disk) → "batched <texts>"; <texts>: the transcript the pass
// began from, as a JSON array. "rename <id> <speaker> <name>" → "renamed" once the meeting is opened from the
// history and the speaker named; "open <id>" → "opened" and "name <speaker> <name>" → "named" do each half alone.
// "start-up" → "started <restored>": the history's import and the restore as a start does them, the catch-up
// awaited; <restored> is a JSON object: restored (the texts restored, before the catch-up), listedLength (the
// meeting's length in the history as the import left it), restoredLength (the length shown once restored, before
// the catch-up) and state. "pause" → "paused" once the Stop has settled; "resume" → "resumed" once recording.
// <state> also holds length (the length the meeting shows) and checkpointLength (its checkpoint's, -1 without one).
class MeetingChild : public QObject {
public:
    MeetingChild()
    {
        QFile list(qEnvironmentVariable("VESK_CRASH_CLIPS"));
        if (list.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : list.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (fields.size() != 2)
                    continue;
                const std::optional<QVector<float>> samples = clipSamples(QString::fromUtf8(fields[0]));
                if (samples)
                    m_clips->add(QString::fromUtf8(fields[1]), *samples);
                m_texts.append(QString::fromUtf8(fields[1]));
            }
        }
        m_speakers->installed = true;
        SpeechEngines::install({m_recognizers, m_speakers, {}});
        m_diarization = std::make_unique<SpeakerDiarizationService>(
            diarizationEnvironment(std::make_shared<OneSpeakerDiarizerFactory>(), AppPaths::modelsRoot()));
        m_session = std::make_unique<TranscriptionSession>(m_recognizers, m_speakers,
                                                           test::linuxAudio(), test::linuxSleepInhibitor());
        m_session->wire({.diarization = m_diarization.get()});
        m_session->liveCapture().setCheckpointInterval(
            std::chrono::milliseconds(qEnvironmentVariableIntValue("VESK_CRASH_CHECKPOINT_MS")));
        TranscriptPersistence::setCheckpointCommitHook([this](const QString&) {
            checkpointWriting();
            return true;
        });
        QObject::connect(&m_session->transcript(), &Transcript::segmentsChanged, this, [this] { transcriptChanged(); });
        QObject::connect(&m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
        say("ready");
    }

private:
    static void say(const QByteArray& line)
    {
        const QByteArray bytes = line + '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
    }

    enum class PassStall { none, firstWindow, afterBatch };

    static QJsonArray textsOf(const QList<TranscriptSegment>& segments)
    {
        QJsonArray texts;
        for (const TranscriptSegment& segment : segments)
            texts.append(segment.text);
        return texts;
    }

    // The last transcript that held text; a pass over the saved audio begins by emptying the transcript.
    void transcriptChanged()
    {
        const QList<TranscriptSegment>& segments = m_session->transcript().segments();
        if (!segments.isEmpty()) {
            if (!m_passBegun)
                m_lastTexts = textsOf(segments);
            return;
        }
        if (m_passStall == PassStall::none || m_passBegun || m_lastTexts.isEmpty())
            return;
        m_passBegun = true;
        m_callsAtPass = m_clips->calls();
        if (m_passStall == PassStall::firstWindow)
            m_clips->stalled = true;
    }

    void checkpointWriting()
    {
        if (m_passStall == PassStall::afterBatch && m_passBegun && !m_clips->stalled && m_clips->calls() > m_callsAtPass) {
            m_clips->stalled = true;
            const QByteArray texts = QJsonDocument(m_lastTexts).toJson(QJsonDocument::Compact);
            QMetaObject::invokeMethod(this, [texts] { say("batched " + texts); }, Qt::QueuedConnection);
        }
        if (m_blockNextCheckpoint) {
            say("blocked " + statusName());
            for (;;)
                ::pause();  // the test kills the program here
        }
        if (m_reportNextCheckpoint) {
            m_reportNextCheckpoint = false;
            // Said once the write has been completed, after this call returns.
            QMetaObject::invokeMethod(this, [] { say("checkpointed"); }, Qt::QueuedConnection);
        }
    }

    QByteArray statusName() const
    {
        switch (m_session->status().kind()) {
        case Kind::recording:
            return "recording";
        case Kind::processing:
            return "processing";
        default:
            return "other";
        }
    }

    void readInput()
    {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            m_input.setEnabled(false);
            ::_exit(0);
        }
        m_pending.append(buffer, got);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_queue.append(QString::fromUtf8(m_pending.left(end)).trimmed());
            m_pending.remove(0, end + 1);
        }
        if (!m_running)
            runQueue();
    }

    QCoro::Task<> runQueue()
    {
        m_running = true;
        while (!m_queue.isEmpty()) {
            const QString command = m_queue.takeFirst();
            QCoro::Task<> step = handle(command);
            co_await step;
        }
        m_running = false;
    }

    static QCoro::Task<bool> waitFor(std::function<bool()> condition, std::chrono::milliseconds limit)
    {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            const bool met = condition();
            if (met)
                co_return true;
            if (timer.elapsed() > limit.count())
                co_return false;
            const std::chrono::milliseconds pause{20};
            co_await QCoro::sleepFor(pause);
        }
    }

    QByteArray state() const
    {
        QJsonArray texts;
        for (const TranscriptSegment& segment : m_session->transcript().segments())
            texts.append(segment.text);
        const std::optional<TranscriptPersistence>& files = m_session->run().files();
        const bool audio = files && (QFileInfo::exists(files->micPCMPath()) || QFileInfo::exists(files->themPCMPath()));
        QJsonObject names;
        const QMap<qint64, QString>& given = m_session->themSpeakerRegistry().customNames();
        for (auto it = given.cbegin(); it != given.cend(); ++it)
            names.insert(QString::number(it.key()), it.value());
        QJsonObject links;
        const QMap<qint64, QString>& linked = m_session->themSpeakerRegistry().linkedClientIDs();
        for (auto it = linked.cbegin(); it != linked.cend(); ++it)
            links.insert(QString::number(it.key()), it.value());
        const QJsonObject object{{"id", m_session->run().id().value_or(QString())},
                                 {"texts", texts},
                                 {"status", int(m_session->status().kind())},
                                 {"audio", audio},
                                 {"title", m_session->run().title()},
                                 {"date", m_session->run().meetingDate()},
                                 {"workspace", m_session->taskDraft().selectedWorkspacePickerID()},
                                 {"client", m_session->taskDraft().selectedClientPickerID()},
                                 {"names", names},
                                 {"links", links},
                                 {"labelsShown", m_labelsShown},
                                 {"length", m_session->activeDuration()},
                                 {"checkpointLength", checkpointLength()}};
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    double checkpointLength() const
    {
        const std::optional<TranscriptPersistence>& files = m_session->run().files();
        const std::optional<TranscriptCheckpoint> checkpoint = files ? files->loadCheckpoint() : std::nullopt;
        return checkpoint ? checkpoint->durationSeconds : -1.0;
    }

    QCoro::Task<> handle(QString command)
    {
        TranscriptionSession& s = *m_session;
        const std::chrono::milliseconds limit = 60s;
        if (command == QLatin1String("recover")) {
            // What the background start does at launch, in its order.
            s.recoverInterruptedMeeting();
            m_labelsShown = {};
            for (const TranscriptSegment& segment : s.transcript().segments())
                m_labelsShown.append(segment.speakerLabel);
            s.discardStaleSession();
            const std::function<bool()> caughtUp = [&s] { return !s.finisher().isRecoveringArchivedTranscript(); };
            QCoro::Task<bool> wait = waitFor(caughtUp, limit);
            co_await wait;
            say("recovered " + state());
        } else if (command == QLatin1String("start")) {
            m_start.emplace(s.startMeeting());
            const std::function<bool()> recording = [&s] { return s.status().kind() == Kind::recording; };
            QCoro::Task<bool> wait = waitFor(recording, limit);
            const bool started = co_await wait;
            say(started ? "recording " + s.run().id().value_or(QString()).toUtf8() : QByteArray("failed"));
        } else if (command == QLatin1String("start-loading")) {
            // The speech model takes its time to load: the audio is saved, nothing is recognised yet.
            m_recognizers->holdLoads = true;
            m_start.emplace(s.startMeeting());
            const std::function<bool()> saving = [this] { return m_recognizers->loadsWaiting > 0; };
            QCoro::Task<bool> wait = waitFor(saving, limit);
            const bool started = co_await wait;
            say(started ? "loading " + s.run().id().value_or(QString()).toUtf8() : QByteArray("failed"));
        } else if (command == QLatin1String("pause") || command == QLatin1String("resume")) {
            const bool pausing = command == QLatin1String("pause");
            if (pausing)
                s.stopMeeting();
            else
                m_start.emplace(s.resumeMeeting());
            const Kind wanted = pausing ? Kind::paused : Kind::recording;
            const std::function<bool()> settled = [&s, wanted] { return s.status().kind() == wanted; };
            QCoro::Task<bool> wait = waitFor(settled, limit);
            const bool met = co_await wait;
            say(met ? (pausing ? QByteArray("paused") : QByteArray("resumed")) : QByteArray("failed"));
        } else if (command == QLatin1String("choose")) {
            // What the user may choose in the meeting window while it records: a title, a date, where the meeting
            // is filed, and a name for the first remote speaker.
            std::optional<qint64> remote;
            for (const TranscriptSegment& segment : s.transcript().segments())
                if (!remote && segment.themSpeakerIndex)
                    remote = segment.themSpeakerIndex;
            if (!remote) {
                say("failed: no remote speaker in " + s.transcript().plainText().toUtf8().replace('\n', " | "));
                co_return;
            }
            s.run().setTitle(QStringLiteral("Chosen title"));
            s.run().setMeetingDate(QStringLiteral("2026-02-03"));
            s.taskDraft().setSelectedWorkspacePickerID(QStringLiteral("w-chosen"));
            s.taskDraft().setSelectedClientPickerID(QStringLiteral("c-chosen"));
            // The name is a client's, chosen from the contacts, so the speaker is linked to that client too.
            s.taskDraft().setClients({VeskClientOption{QStringLiteral("c-ana"), QStringLiteral("Ana"), std::nullopt}});
            s.beginEditingSpeaker(*remote);
            // As the naming row's menu does: the choice is taken at once, then Done.
            s.namingEdit().setEditingSpeakerContactChoice(QStringLiteral("client:c-ana"));
            s.applySpeakerContactChoice(QStringLiteral("client:c-ana"));
            s.commitSpeakerRename();
            say("chosen " + QByteArray::number(*remote));
        } else if (command == QLatin1String("stall")) {
            m_clips->stalled = true;
            say("stalled");
        } else if (command.startsWith(QLatin1String("heard "))) {
            const QString text = m_texts.value(command.mid(6).toInt());
            const std::function<bool()> heard = [&s, text] { return s.transcript().plainText().contains(text); };
            QCoro::Task<bool> wait = waitFor(heard, limit);
            const bool found = co_await wait;
            say(found ? command.toUtf8() : QByteArray("failed ") + s.transcript().plainText().toUtf8().replace('\n', " | "));
        } else if (command == QLatin1String("checkpoint")) {
            m_reportNextCheckpoint = true;
        } else if (command == QLatin1String("block")) {
            m_blockNextCheckpoint = true;
            say("blocking");
        } else if (command == QLatin1String("stop-blocking")) {
            // The Stop ends the periodic checkpoints, so the next write is finishing's own.
            m_blockNextCheckpoint = true;
            s.stopMeeting();
            say("stopped");
        } else if (command == QLatin1String("reset")) {
            const QString id = s.run().id().value_or(QString());
            s.resetAfterMeeting();
            QJsonArray texts;
            for (const PersistedTranscriptSegment& segment : MeetingHistoryStore::readSegments(id))
                texts.append(segment.text);
            say("reset " + QJsonDocument(texts).toJson(QJsonDocument::Compact));
        } else if (command.startsWith(QLatin1String("reset-stopped-at "))) {
            const int stopAt = command.section(QLatin1Char(' '), 1).toInt();
            TranscriptPersistence::setRemovalHook([stopAt, removals = 0](const QString& path) mutable {
                if (++removals < stopAt)
                    return;
                say("removing " + QFileInfo(path).fileName().toUtf8());
                for (;;)
                    ::pause();  // the test kills the program here
            });
            s.resetAfterMeeting();
            TranscriptPersistence::setRemovalHook({});
            say("reset without stopping");
        } else if (command == QLatin1String("sparse")) {
            const std::function<bool()> thin = [&s] { return s.finisher().transcriptLooksIncomplete(); };
            QCoro::Task<bool> wait = waitFor(thin, 120s);
            const bool met = co_await wait;
            say(met ? "sparse" : "failed");
        } else if (command == QLatin1String("forget-answers")) {
            m_clips->forgetAnswers();
            say("forgotten");
        } else if (command == QLatin1String("short-batches")) {
            s.finisher().setPassBatchSamples(shortBatchSamples);
            say("shortened");
        } else if (command == QLatin1String("stop-pass") || command == QLatin1String("retranscribe")
                   || command == QLatin1String("start-up-stalled")) {
            armPass(PassStall::firstWindow);
            if (command == QLatin1String("stop-pass"))
                s.stopMeeting();
            else if (command == QLatin1String("retranscribe"))
                m_start.emplace(s.finisher().retranscribeSavedAudio());
            else
                startUp();
            const std::function<bool()> hung = [this] { return m_passBegun && m_clips->stalledCalls > 0; };
            QCoro::Task<bool> wait = waitFor(hung, limit);
            const bool met = co_await wait;
            say(met ? "passing " + QJsonDocument(m_lastTexts).toJson(QJsonDocument::Compact) : QByteArray("failed"));
        } else if (command == QLatin1String("stop-batch")) {
            armPass(PassStall::afterBatch);
            s.stopMeeting();
        } else if (command == QLatin1String("start-up")) {
            const QJsonArray restored = startUp();
            const std::function<bool()> caughtUp = [&s] { return !s.finisher().isRecoveringArchivedTranscript(); };
            QCoro::Task<bool> wait = waitFor(caughtUp, limit);
            co_await wait;
            const QJsonObject answer{{"restored", restored},
                                     {"listedLength", m_listedLength},
                                     {"restoredLength", m_restoredLength},
                                     {"state", QJsonDocument::fromJson(state()).object()}};
            say("started " + QJsonDocument(answer).toJson(QJsonDocument::Compact));
        } else if (command.startsWith(QLatin1String("rename ")) || command.startsWith(QLatin1String("open "))
                   || command.startsWith(QLatin1String("name "))) {
            // "rename <id> <speaker> <name>": the meeting opened from the history and the speaker named; "open <id>"
            // and "name <speaker> <name>" do each half on its own.
            QStringList words = command.split(QLatin1Char(' '));
            const QString verb = words.takeFirst();
            if (verb != QLatin1String("name")) {
                const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(words.value(0));
                if (!entry || words.size() != (verb == QLatin1String("open") ? 1 : 3)) {
                    say("failed");
                    co_return;
                }
                s.openHistoryMeeting(*entry);
                words.removeFirst();
            }
            if (verb != QLatin1String("open")) {
                s.beginEditingSpeaker(words.value(0).toLongLong());
                s.namingEdit().setEditingThemSpeakerName(words.value(1));
                s.commitSpeakerRename();
            }
            say(verb == QLatin1String("rename") ? "renamed" : verb == QLatin1String("open") ? "opened" : "named");
        } else if (command == QLatin1String("quit")) {
            ::_exit(0);
        }
    }

    void armPass(PassStall stall)
    {
        m_passStall = stall;
        m_passBegun = false;
        m_clips->stalledCalls = 0;
        m_lastTexts = textsOf(m_session->transcript().segments());
    }

    // What a start does before the meeting is shown: the files a cut-short deletion left go, the history imports the
    // checkpoints, the session restores the latest meeting (and starts its catch-up) and resets a stale one. Returns
    // the texts restored.
    QJsonArray startUp()
    {
        m_lastTexts = {};
        TranscriptPersistence::finishCutShortDeletions(m_session->run().id());
        MeetingHistoryStore::importCheckpoints();
        MeetingHistoryStore::loadEntries();
        m_session->recoverInterruptedMeeting();
        const QJsonArray restored = m_lastTexts;
        const std::optional<MeetingHistoryEntry> listed = MeetingHistoryStore::entry(m_session->run().id().value_or(QString()));
        m_listedLength = listed ? listed->durationSeconds : -1.0;
        m_restoredLength = m_session->activeDuration();
        m_session->discardStaleSession();
        return restored;
    }

    static constexpr qint64 shortBatchSamples = 16000 * 10;

    std::shared_ptr<ClipLibrary> m_clips = std::make_shared<ClipLibrary>();
    std::shared_ptr<ClipRecognizerFactory> m_recognizers = std::make_shared<ClipRecognizerFactory>(m_clips);
    std::shared_ptr<FakeSpeakerModels> m_speakers = std::make_shared<FakeSpeakerModels>();
    std::unique_ptr<SpeakerDiarizationService> m_diarization;
    std::unique_ptr<TranscriptionSession> m_session;
    std::optional<QCoro::Task<>> m_start;
    QStringList m_texts;
    QSocketNotifier m_input{STDIN_FILENO, QSocketNotifier::Read};
    QByteArray m_pending;
    QStringList m_queue;
    bool m_running = false;
    bool m_reportNextCheckpoint = false;
    bool m_blockNextCheckpoint = false;
    PassStall m_passStall = PassStall::none;
    bool m_passBegun = false;
    int m_callsAtPass = 0;
    QJsonArray m_lastTexts;
    QJsonArray m_labelsShown;  // the labels a restore showed, before its catch-up
    double m_listedLength = -1;  // the restored meeting's length in the history as the start's import left it
    double m_restoredLength = -1;
};

int runMeetingChild()
{
    MeetingChild child;
    return QCoreApplication::exec();
}

[[maybe_unused]] const bool registered = registerChildRole(QStringLiteral("meeting-crash"), runMeetingChild);

}  // namespace

}  // namespace vesk::test
