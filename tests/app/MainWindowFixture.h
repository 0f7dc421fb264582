#pragma once

#include "EventLoop.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowServices.h"
#include "app/mainwindow/MainWindowState.h"
#include "app/mainwindow/NoteQueue.h"
#include "dictation/DictationHistoryStore.h"
#include "meeting/session/TranscriptionSession.h"
#include "service/VeskRecorderAPI.h"

#include <QAbstractButton>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// A note queue the tests drive: it counts the operations the panes call, holds what the queue file would hold,
// and keeps a sync running until the test releases it.
class RecordingNoteQueue : public NoteQueue {
    Q_OBJECT
public:
    using NoteQueue::NoteQueue;

    int unsyncedCount() const override { return static_cast<int>(queued.size()); }
    QList<QueuedNote> unsyncedNotes() const override { return queued; }
    void present() override { ++presents; }
    QCoro::Task<> loadRecentNotes() override;

    void showRecent(bool loading, const std::optional<QString>& error, const QList<RemoteNote>& notes);
    void releaseSync() { emit syncReleased(); }

    QList<QueuedNote> queued;
    int presents = 0;
    int loads = 0;
    int syncRuns = 0;

signals:
    void syncReleased();

protected:
    QCoro::Task<> runSync() override;
};

// Meeting actions that count the starts, stops and appearances, keep the events whose preparation was opened and
// the keys whose readiness was asked, and answer that readiness with `readiness`.
class RecordingMeetingActions final : public MeetingActions {
public:
    QCoro::Task<> startMeeting() override
    {
        ++starts;
        co_return;
    }
    void stopMeeting() override { ++stops; }
    void openMeetingPrep(const VeskCalendarEvent& event) override { prepped.append(event); }
    QCoro::Task<> prepareOnAppear() override
    {
        ++appearances;
        co_return;
    }
    std::optional<int> prepReadiness(const QString& prepKey) const override
    {
        prepKeys.append(prepKey);
        return readiness;
    }

    int starts = 0;
    int stops = 0;
    int appearances = 0;
    QList<VeskCalendarEvent> prepped;
    mutable QList<QString> prepKeys;
    std::optional<int> readiness;
};

// Stands in for the browser: records every web address the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// A signed-out session in a temporary home with the real Secret Service, the navigation request and the empty
// state objects a main window reads.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void signIn();
    MainWindowServices services();
    DictationHistoryStore& dictationStore();

    std::unique_ptr<TestHome> home;
    std::unique_ptr<TranscriptionSession> session;
    MainWindowNavigation navigation;
    RecordingNoteQueue notes;
    ScreenRecordingState screen;
    ActivityTrackingState activity;
    QNetworkAccessManager network;
    std::unique_ptr<VeskRecorderAPI> api;
    std::unique_ptr<DictationHistoryStore> store;
};

// The visible widgets of `root` of type T whose text is exactly `text`.
template <typename T>
QList<T*> withText(QWidget* root, const QString& text)
{
    QList<T*> found;
    for (T* widget : root->findChildren<T*>()) {
        if (widget->text() == text && !widget->isHidden())
            found.append(widget);
    }
    return found;
}

// Every label text under `root` that is not hidden, in creation order.
QStringList labelTexts(QWidget* root);

}  // namespace vesk::test
