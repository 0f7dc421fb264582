#pragma once

#include "meeting/SessionCompanions.h"

#include <QStringList>
#include <functional>

namespace vesk::test {

// Companions of the session that write each call of the notes, activity, preparation and window links to `calls`
// by name, and answer the reminders and the coach as a test tells them (by default as the null objects do).
class RecordingCompanions final : public NotesSyncLink,
                                  public ActivityTrackingLink,
                                  public MeetingRemindersLink,
                                  public MeetingPreparationLink,
                                  public MeetingCoachLink,
                                  public SessionWindows {
public:
    explicit RecordingCompanions(QStringList& calls) : m_calls(calls) {}
    // Every link pointing here; the platform links stay the null objects.
    SessionCompanions links();

    std::function<QCoro::Task<>(QList<VeskCalendarEvent>)> scheduleReminders;
    std::function<QCoro::Task<std::optional<QVariant>>(QList<MeetingCoachEntry>, MeetingCoachContext)> recap;
    std::function<std::optional<QString>(const QString&)> counterpart;

    void refreshPendingNotesCount() override { m_calls << QStringLiteral("refreshPendingNotesCount"); }
    QCoro::Task<> syncPendingNotes() override;
    void applyActivityTrackingState() override { m_calls << QStringLiteral("applyActivityTrackingState"); }
    void disableActivityTracking() override { m_calls << QStringLiteral("disableActivityTracking"); }
    QCoro::Task<> uploadActivity() override;
    QCoro::Task<> scheduleMeetingReminders(QList<VeskCalendarEvent> events) override;
    void notifyImminentMeeting(const VeskCalendarEvent&, const QDateTime&) override {}
    void prepForEvent(const VeskCalendarEvent& event) override { m_calls << "prepForEvent " + event.title; }
    void activateMeetingPrep(const QString& key) override { m_calls << "activateMeetingPrep " + key; }
    void deleteMeetingPrep(const QString& id) override { m_calls << "deleteMeetingPrep " + id; }
    QCoro::Task<std::optional<QVariant>> generateRecap(QList<MeetingCoachEntry> entries,
                                                       MeetingCoachContext context) override;
    std::optional<QString> counterpartName(const QString& meetingTitle) override;
    void activateApplication() override { m_calls << QStringLiteral("activateApplication"); }
    void showMainWindow() override { m_calls << QStringLiteral("showMainWindow"); }

private:
    QStringList& m_calls;
};

}  // namespace vesk::test
