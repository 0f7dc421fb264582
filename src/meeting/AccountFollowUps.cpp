#include "meeting/AccountFollowUps.h"

#include "meeting/SessionAccount.h"

#include <QPointer>

namespace vesk {

AccountFollowUps::AccountFollowUps(SessionAccount& account, QObject* parent) : QObject(parent)
{
    connect(&account, &SessionAccount::signedIn, this, [this] { afterSignIn(); });
    connect(&account, &SessionAccount::signedOut, this, &AccountFollowUps::afterSignOut);
    connect(&account, &SessionAccount::backgroundServicesStarted, this, &AccountFollowUps::afterBackgroundStart);
}

void AccountFollowUps::setCompanions(NotesSyncLink& notes, ActivityTrackingLink& activity)
{
    m_notes = &notes;
    m_activity = &activity;
}

QCoro::Task<> AccountFollowUps::afterSignIn()
{
    QPointer<AccountFollowUps> self(this);
    co_await m_notes->syncPendingNotes();
    if (!self)
        co_return;
    co_await m_activity->uploadActivity();
    if (self)
        self->m_activity->applyActivityTrackingState();
}

void AccountFollowUps::afterSignOut()
{
    m_activity->disableActivityTracking();
}

void AccountFollowUps::afterBackgroundStart()
{
    m_notes->refreshPendingNotesCount();
    m_activity->applyActivityTrackingState();
    // Neither upload waits for the other or holds up the start.
    m_notes->syncPendingNotes();
    m_activity->uploadActivity();
}

}  // namespace vesk
