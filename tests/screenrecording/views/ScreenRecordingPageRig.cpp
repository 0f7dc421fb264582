#include "ScreenRecordingPageRig.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkReply>
#include <QTest>

namespace vesk::test {

using namespace std::chrono_literals;

namespace {

const QByteArray kWorkspaces = R"([{"id":"ws-1","slug":"w","name":"Work","space_type":"work"},
    {"id":"ws-2","slug":"b","name":"Studio","space_type":"business"},
    {"id":"ws-9","slug":"h","name":"Home","space_type":"personal"}])";

}  // namespace

QCoro::Task<QString> HeldTranscriber::transcribe(QString)
{
    co_await qCoro(this, &HeldTranscriber::released);
    co_return m_text;
}

void HeldTranscriber::release(const QString& text)
{
    m_text = text;
    emit released();
}

void ScreenRecordingPageTest::SetUp()
{
    ASSERT_TRUE(web.start()) << "the local web service could not start";
    recorder.displays = {{1, QRect(0, 0, 1920, 1080), QStringLiteral("Primary")},
                         {2, QRect(1920, 0, 1280, 1024), QString()}};
    session = std::make_unique<ScreenRecordingSession>(
        ScreenRecordingPlatform{&recorder, &probe, nullptr, &overlay, &api, &transcriber, nullptr});
}

void ScreenRecordingPageTest::TearDown()
{
    page.reset();
    // The settle that the page's going away started in its preview ends now, so that no task outlives the test
    // suspended on the test's clock.
    clock.advance(std::chrono::seconds(5));
    settle();
    // A request a test left under way ends now, so that none outlives the test's service.
    for (QNetworkReply* reply : network.findChildren<QNetworkReply*>())
        reply->abort();
    settle();
    session.reset();
    settle();
}

ScreenRecordingView& ScreenRecordingPageTest::showPage()
{
    page = std::make_unique<ScreenRecordingView>(*session);
    page->resize(820, 1100);
    page->show();
    settle();
    return *page;
}

void ScreenRecordingPageTest::showAgain()
{
    page->hide();
    settle();
    page->show();
    settle();
}

void ScreenRecordingPageTest::pass(std::chrono::milliseconds span)
{
    for (auto done = 0ms; done < span; done += 10ms) {
        clock.advance(10ms);
        settle();
    }
}

QStringList ScreenRecordingPageTest::shownTexts(QWidget* root) const
{
    QWidget* from = root ? root : page.get();
    QStringList texts;
    for (QWidget* widget : from->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page.get()))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            texts.append(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts.append(button->text());
    }
    return texts;
}

void ScreenRecordingPageTest::click(const QString& text)
{
    QAbstractButton* button = shown<QAbstractButton>(text);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

void ScreenRecordingPageTest::startTake()
{
    click(QStringLiteral("Start recording"));
    pass(ScreenRecordingView::pauseBeforeStart * 3);
    ASSERT_EQ(session->phase(), ScreenRecordingPhase::recording());
    recorder.health.videoFrameCount = 1;
}

void ScreenRecordingPageTest::stopTake()
{
    click(QStringLiteral("Stop"));
    pass(ScreenRecordingSession::pauseBeforeStop);
    settle();
}

ScreenRecordingDraft ScreenRecordingPageTest::saveTake(const QString& title, double seconds)
{
    const QString source = home.path() + QStringLiteral("/source-%1.mp4").arg(session->drafts().size());
    QFile file(source);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'v'));
    file.close();
    const ScreenRecordingDraft draft = ScreenRecordingDraft::importTake(source, title, seconds, QString(), std::nullopt);
    // Listed the way the page lists them: the session reads the store again.
    runTask(session->preparePermissions());
    return draft;
}

void ScreenRecordingPageTest::signIn()
{
    const QString base = web.baseUrl().toString();
    web.respond("GET", "/api/recorder/workspaces", ScriptedResponse::json(200, kWorkspaces));
    web.respond("GET", "/api/recorder/videos/access",
                ScriptedResponse::json(200, R"({"account_id":"ws-1","video_count":1,"can_create":true})"));
    web.respond("POST", "/api/recorder/videos/create-upload",
                ScriptedResponse::json(200, QStringLiteral(R"({"video_id":"vid-1","bunny_video_id":"bunny-1",
                    "signature":"sig","expiry":1767225600,"tus_endpoint":"%1/tus","library_id":"lib-7"})")
                                                .arg(base)
                                                .toUtf8()));
    ScriptedResponse created;
    created.status = 201;
    created.headers = {{"Location", "/tus/bunny-1"}, {"Tus-Resumable", "1.0.0"}};
    web.respond("POST", "/tus", created);
    web.respond("POST", "/api/recorder/videos/vid-1/master",
                ScriptedResponse::json(200, QStringLiteral(R"({"path":"m/vid-1","signedUrl":"%1/store/video?sig=a"})")
                                                .arg(base)
                                                .toUtf8()));
    web.respond("POST", "/api/recorder/videos/vid-1/complete",
                ScriptedResponse::json(200, QStringLiteral(R"({"video_id":"vid-1","status":"ready",
                    "public_share_enabled":true,"watch_url":"%1","embed_ready":true})")
                                                .arg(watchURL)
                                                .toUtf8()));
    web.setHandler([](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        ScriptedResponse stored;
        if (request.method == "PATCH") {
            stored.status = 204;
            const qint64 end = request.header("upload-offset").toLongLong() + request.body.size();
            stored.headers = {{"Upload-Offset", QByteArray::number(end)}, {"Tus-Resumable", "1.0.0"}};
            return stored;
        }
        if (request.method == "PUT")
            return stored;
        return std::nullopt;
    });
    token = QStringLiteral("tok-1");
}

}  // namespace vesk::test
