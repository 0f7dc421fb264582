#pragma once

#include "app/mainwindow/MainWindowSection.h"
#include "app/mainwindow/MainWindowServices.h"

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class ActivityTrackingState;
class NoteQueue;
class SignInAddressRow;

// The main window's first section: the greeting, the sign-in invitation, six quick actions, the running or next
// meeting with its preparation state, the status of the recorder, calendar, activity tracking and note queue,
// and the recent dictations. Everything shown is read from the session's owned objects and the services it is given;
// every button calls one of their operations or switches the window's section.
//
// The cards and their rows are made once and follow their owners in place: a change, or a second of a running
// meeting, changes texts and shows or hides cards, so a focused control keeps its focus and nothing is made anew.
class HomePane : public QWidget {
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
    // What each second brings: the greeting for the hour and a running meeting's elapsed time.
    void tick();

protected:
    // The preparation sheets announce no change of their own: they are read again each time the pane shows.
    void showEvent(QShowEvent* event) override;

private:
    void makeHeader(QVBoxLayout* layout);
    void makeSignInCard(QVBoxLayout* layout);
    void makeQuickActions(QVBoxLayout* layout);
    void makeMeetingInProgressCard(QVBoxLayout* layout);
    void makeUpcomingMeetingCard(QVBoxLayout* layout);
    void makeStatusCard(QVBoxLayout* layout);

    void follow();
    void followHeader();
    void followSignIn();
    void followTiles();
    void followMeetingInProgress();
    void followUpcomingMeeting();
    void followStatus();

    MainWindowServices m_services;
    NoteQueue& m_notes;
    ActivityTrackingState& m_activity;
    Select m_select;
    Clock m_clock;
    QTimer* m_elapsedTicker = nullptr;

    QWidget* m_column = nullptr;
    QLabel* m_greeting = nullptr;
    QLabel* m_date = nullptr;
    QWidget* m_signInCard = nullptr;
    QLabel* m_signInError = nullptr;
    QVBoxLayout* m_signInAddressSlot = nullptr;
    SignInAddressRow* m_signInAddress = nullptr;
    QList<QToolButton*> m_tiles;
    QWidget* m_meetingCard = nullptr;
    QLabel* m_meetingTitle = nullptr;
    QLabel* m_meetingStatus = nullptr;
    QLabel* m_meetingElapsed = nullptr;
    QWidget* m_upcomingCard = nullptr;
    QLabel* m_upcomingText = nullptr;
    QLabel* m_joinLink = nullptr;
    QLabel* m_prepStatus = nullptr;
    QPushButton* m_prepButton = nullptr;
    std::optional<VeskCalendarEvent> m_upcomingEvent;
    std::optional<QUrl> m_joinURL;
    QLabel* m_recorderStatus = nullptr;
    QLabel* m_calendarStatus = nullptr;
    QLabel* m_activityStatus = nullptr;
    QWidget* m_notesRow = nullptr;
    QLabel* m_notesStatus = nullptr;
};

}  // namespace vesk
