#pragma once

#include "app/mainwindow/MainWindowServices.h"

#include <QPointer>

namespace vesk {

// The main window's and the tray's meeting buttons bound to the session's own operations, with the readiness of
// the preparation sheets the prep store keeps. It holds the session weakly: one that has gone does nothing.
class SessionMeetingActions final : public MeetingActions {
public:
    explicit SessionMeetingActions(TranscriptionSession& session);

    QCoro::Task<> startMeeting() override;
    void stopMeeting() override;
    void openMeetingPrep(const VeskCalendarEvent& event) override;
    QCoro::Task<> prepareOnAppear() override;
    std::optional<int> prepReadiness(const QString& prepKey) const override;

private:
    QPointer<TranscriptionSession> m_session;
};

}  // namespace vesk
