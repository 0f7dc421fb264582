#pragma once

#include "widgets/RebuildingPane.h"

#include <QUrl>

class QPushButton;

namespace vesk {

class TodayStore;
class TranscriptionSession;

// The today section: the day's open tasks in up to three sections (overdue, due today, in progress), with "New
// Task", "Refresh" and the links to the web application's planner day, task list and single tasks. Signed out it
// shows a sign-in card instead. Everything shown is read from the session and its today store at each rebuild.
//
// It reloads the tasks on three occasions only: each time it comes into view and whenever the sign-in state
// changes while it is shown; when "Refresh" or "Try again" is pressed; and when the create-task sheet closes while
// it is shown.
class TodayPane : public RebuildingPane {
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
    void build(QWidget* content, QVBoxLayout* layout) override;
    void showEvent(QShowEvent* event) override;

private:
    void addHeader(QWidget* parent, QVBoxLayout* layout);
    void addActions(QWidget* parent, QVBoxLayout* layout);
    void addStateContent(QWidget* parent, QVBoxLayout* layout);
    void addSignInCard(QWidget* parent, QVBoxLayout* layout);
    void addTaskSections(QWidget* parent, QVBoxLayout* layout);
    QPushButton* linkButton(const QString& text, const QUrl& url, QWidget* parent);

    TranscriptionSession& m_session;
    TodayStore& m_store;
    bool m_sheetShown = false;
};

}  // namespace vesk
