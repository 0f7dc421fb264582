#pragma once

#include <QWidget>

class QLabel;

namespace vesk {

class CalendarFeed;

// The settings' "Calendar" rows: whether the service's calendar connection is present, and otherwise a button
// to the web application's planner, where the user connects the calendar. Before the calendar has said which,
// neither: only the feed's line for that time (the service out of reach, the calendar's error). All are made once
// and shown as the state changes.
class CalendarSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit CalendarSettingsSection(CalendarFeed& calendar, QWidget* parent = nullptr);

private:
    void follow();

    CalendarFeed& m_calendar;
    QLabel* m_notKnownYet = nullptr;
    QWidget* m_connected = nullptr;
    QWidget* m_notConnected = nullptr;
};

}  // namespace vesk
