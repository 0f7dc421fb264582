#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class BusySpinner;
class TodaySectionBlock;
class TodayStore;
class TranscriptionSession;

// The today section: the day's open tasks in up to three sections (overdue, due today, in progress), with "New
// Task", "Refresh" and the links to the web application's planner day, task list and single tasks. Signed out it
// shows a sign-in card instead. Its blocks are made once and follow the session and its today store in place: a
// task's row stays while the task is unchanged, so a focused control keeps its focus through a reload.
//
// It reloads the tasks on three occasions only: each time it comes into view and whenever the sign-in state
// changes while it is shown; when "Refresh" or "Try again" is pressed; and when the create-task sheet closes while
// it is shown.
class TodayPane : public QWidget {
    Q_OBJECT
public:
    TodayPane(TranscriptionSession& session, TodayStore& store, QWidget* parent = nullptr);

    // One load with the stored credentials, not waited for.
    void reload();
    // "New Task": asks the main window for the create-task sheet.
    void newTask();
    // "Sign in": the browser sign-in.
    void signIn();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void makeHeader(QWidget* parent, QVBoxLayout* layout);
    void makeActions(QWidget* parent, QVBoxLayout* layout);
    void makeStateBlocks(QWidget* parent, QVBoxLayout* layout);
    void makeSignInCard(QWidget* parent, QVBoxLayout* layout);
    // A flat button in the accent colour that opens `*url` as it is when pressed.
    QPushButton* linkButton(const QString& text, const QUrl* url, QWidget* parent);
    void showState();

    TranscriptionSession& m_session;
    TodayStore& m_store;
    bool m_sheetShown = false;
    QLabel* m_date = nullptr;
    QPushButton* m_newTask = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_plannerLink = nullptr;
    QUrl m_plannerURL;
    QFrame* m_signInCard = nullptr;
    QWidget* m_loading = nullptr;
    BusySpinner* m_spinner = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureMessage = nullptr;
    QList<TodaySectionBlock*> m_sections;
    QPushButton* m_allTasksLink = nullptr;
    QUrl m_allTasksURL;
};

}  // namespace vesk
