#pragma once

#include "core/Clock.h"
#include "meeting/account/SessionCompanions.h"

#include <QHash>
#include <QStringList>
#include <optional>

namespace vesk::test {

// Companions of the session that write each call of the preparation and window links to `calls`
// by name, keep what the reminders and the coach were given, and answer the coach only when a test asks them to
// (by default as the null objects do).
class RecordingCompanions final : public MeetingRemindersLink,
                                  public MeetingPreparationLink,
                                  public MeetingCoachLink,
                                  public SessionWindows {
public:
    explicit RecordingCompanions(QStringList& calls) : m_calls(calls) {}
    // Every link pointing here; the platform links stay the null objects.
    SessionCompanions links();

    // The upcoming meetings of each request to schedule reminders.
    QList<QList<VeskCalendarEvent>> scheduledReminders;
    // With `writesReviews`, each review is "review of N lines #K", K counting the reviews written.
    bool writesReviews = false;
    // How long of the shared clock writing a review takes (a model's long wait); none by default.
    std::optional<Clock::Duration> reviewTakes;
    QList<QList<MeetingCoachEntry>> reviewedEntries;
    // The meeting language each review was asked in.
    QStringList reviewedLanguages;
    // The counterpart each meeting title names.
    QHash<QString, QString> counterparts;
    // The sheets the preparation link finds, by key.
    QHash<QString, MeetingPrep> preps;

    QCoro::Task<> scheduleMeetingReminders(QList<VeskCalendarEvent> events) override;
    void notifyImminentMeeting(const VeskCalendarEvent&, const QDateTime&) override {}
    void prepForEvent(const VeskCalendarEvent& event) override { m_calls << "prepForEvent " + event.title; }
    std::optional<MeetingPrep> findPrep(const QString& key) override
    {
        m_calls << "findPrep " + key;
        return preps.contains(key) ? std::optional(preps.value(key)) : std::nullopt;
    }
    void saveMeetingPrep(const MeetingPrep& prep) override { m_calls << "saveMeetingPrep " + prep.id; }
    void deleteMeetingPrep(const QString& id) override { m_calls << "deleteMeetingPrep " + id; }
    QCoro::Task<std::optional<MeetingCoachRecap>> generateRecap(QList<MeetingCoachEntry> entries,
                                                                MeetingCoachContext context,
                                                                CancellationToken cancel,
                                                                ModelAsked modelAsked) override;
    std::optional<QString> counterpartName(const QString& meetingTitle) override;
    void activateApplication() override { m_calls << QStringLiteral("activateApplication"); }
    void showMainWindow() override { m_calls << QStringLiteral("showMainWindow"); }

private:
    QStringList& m_calls;
};

}  // namespace vesk::test
