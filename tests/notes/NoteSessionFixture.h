#pragma once

#include "DictationStage.h"
#include "EventLoop.h"
#include "FakeWebService.h"
#include "QtPrinters.h"
#include "notes/NoteCaptureSession.h"
#include "notes/NoteMeetingSession.h"
#include "service/VeskRecorderAPI.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// The meeting session as the note session sees it, set by the test.
class FakeNoteMeeting : public NoteMeetingSession {
    Q_OBJECT
public:
    bool signedIn = true;
    bool meetingBusy = false;
    bool dictationBusy = false;
    bool modelReady = false;  // most tests keep dictation out of the way
    bool microphoneGranted = true;
    std::optional<VeskWorkspace> workspace;
    QList<VeskClientOption> clientList;
    SessionLoadState loadState = SessionLoadState::loaded();
    int workspaceLoads = 0;
    int clientLoads = 0;

    bool isSignedIn() const override { return signedIn; }
    bool isMeetingBusy() const override { return meetingBusy; }
    bool isDictationBusy() const override { return dictationBusy; }
    std::optional<VeskWorkspace> selectedWorkspace() const override { return workspace; }
    QList<VeskClientOption> clients() const override { return clientList; }
    SessionLoadState clientsLoadState() const override { return loadState; }
    QCoro::Task<> loadWorkspaces() override;
    QCoro::Task<> loadClients() override;
    QCoro::Task<bool> ensureSpeechModelReady() override;
    QCoro::Task<bool> requestMicrophoneAccess() override;

    void setClients(const QList<VeskClientOption>& list);
    void setLoadState(const SessionLoadState& state);
    void setWorkspace(const std::optional<VeskWorkspace>& value);
};

// The dictation model's folders on disk, so the engines count it as installed.
void installDictationModel();

class RecordingPanel final : public NotePanel {
public:
    void show() override { ++shows; }
    void hide() override { ++hides; }
    int shows = 0;
    int hides = 0;
};

// A note session on the dictation stage (a temporary home, the fake clock, a scripted audio system and
// recogniser), with the fake web service and the fake meeting session.
class NoteSessionTest : public ::testing::Test, protected DictationStage {
protected:
    static inline const QString notesPath = QStringLiteral("/api/recorder/notes");
    static inline const QByteArray acceptedBody = R"({"id":"n-1"})";

    void SetUp() override;
    void TearDown() override;

    // A fresh session over the same home, service and meeting, as after a restart.
    std::unique_ptr<NoteCaptureSession> makeSession();
    QList<RecordedRequest> posts() const;
    QStringList postedContents() const;
    // The session's panel opened with `text` typed into it.
    void openWith(const QString& text);
    void serviceDown();
    // Every request goes to an address where nothing listens: the service cannot be reached at all.
    void serviceOutOfReach();
    void serviceUp(std::chrono::milliseconds delay = {});

    // The speech engines over the scripted recogniser, with the dictation model on disk.
    void installSpeech();
    void advance(std::chrono::milliseconds by);
    // Hands loud audio to the note's microphone, buffer by buffer.
    void speak(qsizetype bytes);

    FakeWebService web;
    QNetworkAccessManager network;
    std::optional<QString> token = QStringLiteral("secret-token");
    std::optional<QString> unreachableBase;
    std::unique_ptr<VeskRecorderAPI> api;
    FakeNoteMeeting meeting;
    RecordingPanel panel;
    std::unique_ptr<NoteCaptureSession> session;
};

}  // namespace vesk::test
