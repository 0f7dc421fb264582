#pragma once

#include "app/mainwindow/MainWindowSection.h"
#include "app/mainwindow/MainWindowServices.h"
#include "widgets/RebuildingPane.h"

#include <QDateTime>
#include <functional>

class QTimer;

namespace vesk {

class ActivityTrackingState;
class NoteQueue;

// The main window's first section: the greeting, the sign-in invitation, six quick actions, the running or next
// meeting with its preparation state, the status of the recorder, calendar, activity tracking and note queue,
// and the recent dictations. Everything shown is read from the session and the services it is given; every
// button calls one of their operations or switches the window's section.
class HomePane : public RebuildingPane {
    Q_OBJECT
public:
    using Select = std::function<void(MainWindowSection)>;
    using Clock = std::function<QDateTime()>;

    HomePane(const MainWindowServices& services, NoteQueue& notes, ActivityTrackingState& activity, Select select,
             QWidget* parent = nullptr);

    // The clock the greeting and the date are read from (the current local time unless replaced).
    void setClock(Clock clock);

    // The meeting tile's press: stop while recording, only switch while paused, otherwise start in a task of
    // its own and switch at once.
    void meetingAction();
    // Opens the planner page of the web application when the base address allows one.
    static void openPlanner();

protected:
    void build(QWidget* content, QVBoxLayout* layout) override;

private:
    void addHeader(QWidget* parent, QVBoxLayout* layout);
    void addSignInCard(QWidget* parent, QVBoxLayout* layout);
    void addQuickActions(QWidget* parent, QVBoxLayout* layout);
    void addMeetingInProgressCard(QWidget* parent, QVBoxLayout* layout);
    void addUpcomingMeetingCard(QWidget* parent, QVBoxLayout* layout, const QString& statusText);
    void addStatusCard(QWidget* parent, QVBoxLayout* layout);

    MainWindowServices m_services;
    NoteQueue& m_notes;
    ActivityTrackingState& m_activity;
    Select m_select;
    Clock m_clock;
    QTimer* m_elapsedTicker = nullptr;
};

}  // namespace vesk
