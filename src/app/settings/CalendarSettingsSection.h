#pragma once

#include <QWidget>

class QLabel;

namespace vesk {

class CalendarFeed;
class SessionAccount;

// The settings' "Calendar" rows: whether the service's calendar connection is present, and otherwise a button
// to the web application's planner, where the user connects the calendar. Before the calendar has answered, neither:
// only that the service can't be reached, while it can't. All are made once and shown as the state changes.
class CalendarSettingsSection : public QWidget {
    Q_OBJECT
public:
    CalendarSettingsSection(CalendarFeed& calendar, const SessionAccount& account, QWidget* parent = nullptr);

private:
    void follow();

    CalendarFeed& m_calendar;
    const SessionAccount& m_account;
    QLabel* m_notKnownYet = nullptr;
    QWidget* m_connected = nullptr;
    QWidget* m_notConnected = nullptr;
};

}  // namespace vesk
