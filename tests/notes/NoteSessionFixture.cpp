#include "NoteSessionFixture.h"

#include "ScriptedRecognizer.h"
#include "audio/AudioCaptureService.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QJsonDocument>
#include <QtEndian>
#include <QJsonObject>

namespace vesk::test {

// The loads answer on a later turn of the event loop, as requests do.
QCoro::Task<> FakeNoteMeeting::loadWorkspaces()
{
    ++workspaceLoads;
    co_await nextTurn();
}

QCoro::Task<> FakeNoteMeeting::loadClients()
{
    ++clientLoads;
    co_await nextTurn();
}

QCoro::Task<bool> FakeNoteMeeting::ensureSpeechModelReady()
{
    const bool ready = modelReady;
    co_return ready;
}

QCoro::Task<bool> FakeNoteMeeting::requestMicrophoneAccess()
{
    const bool granted = microphoneGranted;
    co_return granted;
}

void FakeNoteMeeting::setClients(const QList<VeskClientOption>& list)
{
    clientList = list;
    emit clientsChanged();
}

void FakeNoteMeeting::setLoadState(const SessionLoadState& state)
{
    loadState = state;
    emit clientsLoadStateChanged();
}

void FakeNoteMeeting::setWorkspace(const std::optional<VeskWorkspace>& value)
{
    workspace = value;
    emit selectedWorkspaceChanged();
}

void NoteSessionTest::SetUp()
{
    ASSERT_TRUE(web.start()) << "the fake web service could not bind a port";
    api = std::make_unique<VeskRecorderAPI>(
        &network,
        [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> copy = token;
            co_return copy;
        },
        [this] { return unreachableBase.value_or(web.baseUrl().toString()); });
    serviceUp();
    web.respond("GET", notesPath, ScriptedResponse::json(200, R"({"items":[]})"));
    session = makeSession();
}

void NoteSessionTest::TearDown()
{
    session.reset();
    audio.releaseHeld();
    // Sleepers left behind resume and end before the clock goes.
    clock.advance(std::chrono::hours(1));
    settle();
    SpeechEngines::install({});
}

void installDictationModel()
{
    const QString folder = ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::dictationVariant));
    for (const QString& component : ModelPaths::speechModelComponents())
        QDir().mkpath(folder + QLatin1Char('/') + component + QStringLiteral(".mlmodelc"));
}

void NoteSessionTest::installSpeech()
{
    SpeechEngines::install({scripted, nullptr, [] { return std::optional<qint64>(); }});
    installDictationModel();
    meeting.modelReady = true;
}

void NoteSessionTest::advance(std::chrono::milliseconds by)
{
    clock.advance(by);
    settle();
}

void NoteSessionTest::speak(qsizetype bytes)
{
    constexpr qsizetype bufferBytes = 3200;
    QByteArray buffer(bufferBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < bufferBytes; i += 2)
        qToLittleEndian<qint16>(static_cast<qint16>((i / 2) % 8 < 4 ? 12000 : -12000), buffer.data() + i);
    for (qsizetype sent = 0; sent < bytes; sent += bufferBytes)
        ASSERT_TRUE(audio.deliver(buffer)) << "the note's microphone is not recording";
    settle();
}

std::unique_ptr<NoteCaptureSession> NoteSessionTest::makeSession()
{
    auto made = std::make_unique<NoteCaptureSession>(*api, audio);
    made->setMeetingSession(&meeting);
    made->setPanel(panel);
    return made;
}

QList<RecordedRequest> NoteSessionTest::posts() const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest& request : web.requests()) {
        if (request.method == "POST" && request.path == notesPath)
            out.append(request);
    }
    return out;
}

QStringList NoteSessionTest::postedContents() const
{
    QStringList out;
    for (const RecordedRequest& request : posts())
        out.append(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("content")).toString());
    return out;
}

void NoteSessionTest::openWith(const QString& text)
{
    session->present();
    ASSERT_TRUE(session->isPresented());
    settle();
    session->setContent(text);
}

void NoteSessionTest::serviceDown()
{
    ScriptedResponse down;
    down.closeWithoutAnswer = true;
    web.respond("POST", notesPath, down);
}

void NoteSessionTest::serviceOutOfReach()
{
    unreachableBase = test::refusingBaseUrl();
}

void NoteSessionTest::serviceUp(std::chrono::milliseconds delay)
{
    ScriptedResponse up = ScriptedResponse::json(201, acceptedBody);
    up.delay = delay;
    web.respond("POST", notesPath, up);
}

}  // namespace vesk::test
