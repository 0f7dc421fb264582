#pragma once

#include "meeting/SessionCompanions.h"

#include <QCoroTask>
#include <QObject>

namespace vesk {

class SessionAccount;

// What quick notes and activity tracking do when the account changes: after a sign-in the notes queued while
// signed out go up, then the activity blocks, then tracking follows the new account's choice; a sign-out switches
// tracking off; the background start counts the notes, applies tracking and starts both uploads.
class AccountFollowUps : public QObject {
    Q_OBJECT

public:
    explicit AccountFollowUps(SessionAccount& account, QObject* parent = nullptr);

    // The companions that follow the account; the null objects until the application sets them.
    void setCompanions(NotesSyncLink& notes, ActivityTrackingLink& activity);

private:
    QCoro::Task<> afterSignIn();
    void afterSignOut();
    void afterBackgroundStart();

    NotesSyncLink* m_notes = &NotesSyncLink::none();
    ActivityTrackingLink* m_activity = &ActivityTrackingLink::none();
};

}  // namespace vesk
