#include "MainWindowFixture.h"

#include "SecretServiceSession.h"
#include "config/Keychain.h"
#include "dictation/DictationHistoryStore.h"
#include "platform/AudioSystem.h"
#include "service/VeskRecorderAPI.h"
#include "LinuxBackends.h"
#include "SecretServiceKeychain.h"

#include <QCoroSignal>
#include <QDesktopServices>

namespace vesk::test {

namespace {
[[maybe_unused]] SecretServiceSession* const secretService = SecretServiceSession::install();
[[maybe_unused]] SecretServiceStore* const secretServiceKeychain = useSecretServiceKeychain();
}  // namespace

QCoro::Task<> RecordingNoteQueue::loadRecentNotes()
{
    ++loads;
    co_return;
}

void RecordingNoteQueue::showRecent(bool loading, const std::optional<QString>& error, const QList<RemoteNote>& list)
{
    setRecentNotesLoading(loading);
    setRecentNotesError(error);
    setRecentRemoteNotes(list);
}

QCoro::Task<> RecordingNoteQueue::runSync()
{
    ++syncRuns;
    co_await qCoro(this, &RecordingNoteQueue::syncReleased);
    setPendingNotesCount(unsyncedCount());
}

UrlRecorder::UrlRecorder()
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

UrlRecorder::~UrlRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void MainWindowTest::SetUp()
{
    ASSERT_TRUE(secretService && secretService->isRunning()) << "no Secret Service for the test";
    home = std::make_unique<TestHome>();
    Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount);
    // The process's reachability outlives each test: every test starts with the service reached.
    VeskRecorderAPI::shared().reachability()->recordAnswer();
    // No recogniser or speaker model: nothing here loads a model or captures audio.
    session = std::make_unique<TranscriptionSession>(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor());
    // The start-up read of the token store answers first, so the state the tests set is not overwritten.
    runTask(session->account().refreshSignInState());
    ASSERT_FALSE(session->account().isSignedIn());
}

void MainWindowTest::TearDown()
{
    store.reset();
    api.reset();
    session.reset();
    home.reset();
}

void MainWindowTest::signIn()
{
    session->account().setIsSignedIn(true);
}

DictationHistoryStore& MainWindowTest::dictationStore()
{
    if (!store) {
        api = std::make_unique<VeskRecorderAPI>(
            &network, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                                [] { return QString(); });
        store = std::make_unique<DictationHistoryStore>(*api, [] { return false; });
    }
    return *store;
}

MainWindowServices MainWindowTest::services()
{
    MainWindowServices result;
    result.session = session.get();
    result.navigation = &navigation;
    result.notes = &notes;
    result.screenRecording = &screen;
    result.activity = &activity;
    result.dictationHistory = store.get();
    return result;
}

QStringList labelTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

}  // namespace vesk::test
