#pragma once

#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeScreenCapture.h"
#include "FakeWebService.h"
#include "PhasePrinter.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/views/ScreenRecordingView.h"
#include "service/VeskRecorderAPI.h"

#include <QAbstractButton>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// A transcript that comes only when the test lets it.
class HeldTranscriber final : public QObject, public ScreenRecordingTranscriber {
    Q_OBJECT
public:
    QCoro::Task<QString> transcribe(QString filePath) override;
    void cancel() override {}
    void release(const QString& text);

signals:
    void released();

private:
    QString m_text;
};

// The page over a real session whose platform parts are fakes: a recorder with one display, a probe, an overlay,
// a transcript the test releases, the fake clock, and the account and video host on the local fake web service
// (signed in only when a test sets the token).
class ScreenRecordingPageTest : public ::testing::Test {
public:
    // The page's share of the main window at its default size (860×560) beside the sidebar at its narrowest.
    static constexpr QSize defaultWindowPageSize{680, 560};
    static inline const QString watchURL = QStringLiteral("https://watch.example/v/vid-1");

    void SetUp() override;
    void TearDown() override;

    // Makes the page and shows it, as the main window does when its section is chosen.
    ScreenRecordingView& showPage();
    // Hides the page and shows it again: the section left and chosen again.
    void showAgain();
    // Moves the fake time on in steps of 10 ms, the event loop turning after each.
    void pass(std::chrono::milliseconds span);
    // The texts of the labels and buttons the page shows, in the order they were made.
    QStringList shownTexts(QWidget* root = nullptr) const;
    // The shown widget of type T whose text is `text`; fails the test when there is none.
    template <typename T>
    T* shown(const QString& text) const
    {
        for (T* candidate : page->findChildren<T*>())
            if (candidate->text() == text && candidate->isVisibleTo(page.get()))
                return candidate;
        ADD_FAILURE() << "nothing shown reads " << text.toStdString();
        return nullptr;
    }
    template <typename T>
    T* shownNamed(const QString& name) const
    {
        for (T* candidate : page->findChildren<T*>(name))
            if (candidate->isVisibleTo(page.get()))
                return candidate;
        ADD_FAILURE() << "nothing shown is named " << name.toStdString();
        return nullptr;
    }
    void click(const QString& text);
    // "Start recording" and the preview's stop and the pause before the take; the take then runs.
    void startTake();
    // "Stop" and the take saved; the page then shows the trim editor.
    void stopTake();
    // A saved take on disk, `seconds` long, listed by the session.
    ScreenRecordingDraft saveTake(const QString& title, double seconds);
    // Scripts the account's workspaces and the video host, and signs in.
    void signIn();

    TestHome home;
    FakeClock clock;
    FakeWebService web;
    QNetworkAccessManager network;
    std::optional<QString> token;
    // An address where nothing answers, in place of the web service's: the service out of reach.
    std::optional<QString> unreachableBase;
    VeskRecorderAPI api{&network,
                        [this]() -> QCoro::Task<std::optional<QString>> {
                            const std::optional<QString> stored = token;
                            co_return stored;
                        },
                        [this] { return unreachableBase.value_or(web.baseUrl().toString()); }};
    FakeScreenCaptureRecorder recorder;
    FakeMediaFileProbe probe;
    FakeOverlay overlay;
    HeldTranscriber transcriber;
    std::unique_ptr<ScreenRecordingSession> session;
    std::unique_ptr<ScreenRecordingView> page;
};

}  // namespace vesk::test
