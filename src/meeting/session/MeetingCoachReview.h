#pragma once

#include "core/Cancellation.h"
#include "core/ReplaceableTask.h"
#include "meeting/account/SessionCompanions.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace vesk {

class CalendarFeed;
class MeetingRun;
class TaskDraft;
class Transcript;

// The after-meeting review of the transcript on screen, written by the coach. It reads the meeting's title, its
// transcript, the chosen client and the calendar's attendees; a review of an unchanged transcript is kept, a
// newer request or a cleared meeting makes the one under way stale, a request that ends without a review says
// why, and one that a model on this computer writes says how long that may take.
class MeetingCoachReview : public QObject {
    Q_OBJECT
public:
    // The working state stays on screen at least this long: a review written by rules, or none at all, is done
    // in a moment, and would otherwise start and end inside the click that asked for it, so that the click
    // seemed to do nothing.
    static constexpr std::chrono::milliseconds workingStateMinimum{400};
    static constexpr auto noSubstanceReason = "No review: no line of the transcript has more than three words.";

    MeetingCoachReview(const MeetingRun& run, const Transcript& transcript, const TaskDraft& taskDraft,
                       const CalendarFeed& calendar, QObject* parent = nullptr);

    void setLink(MeetingCoachLink& link) { m_link = &link; }

    bool isGeneratingMeetingCoachRecap() const { return m_isGeneratingMeetingCoachRecap; }
    const std::optional<MeetingCoachRecap>& meetingCoachRecap() const { return m_meetingCoachRecap; }
    // Why the last request ended without a review; none while a review is shown or being written.
    const std::optional<QString>& noReviewReason() const { return m_noReviewReason; }
    // While a model on this computer writes the review: the longest its exchange may take; none otherwise (no
    // review under way, or one written by rules).
    const std::optional<std::chrono::seconds>& modelWait() const { return m_modelWait; }

    // Writes the review again; without `force` a review of the same transcript stays. A transcript with nothing
    // substantial drops the review instead.
    QCoro::Task<> generateMeetingCoachRecap(bool force);
    // The same, started without waiting for it.
    void startMeetingCoachRecap(bool force);
    // The meeting on screen was left: its review goes and the one under way no longer counts.
    void clear();
    MeetingCoachContext meetingCoachContext() const;
    // The language the meeting was spoken in, as the context gives it to the coach.
    QString meetingLanguage() const;
    // Two transcripts with the same fingerprint count as unchanged for the review.
    static QString transcriptFingerprint(const QList<TranscriptSegment>& segments);

signals:
    void isGeneratingMeetingCoachRecapChanged();
    void meetingCoachRecapChanged();
    void noReviewReasonChanged();
    void modelWaitChanged();

private:
    // Tests put the review into the case a view shows through the session's test fixture.
    friend class TranscriptionSessionTestAccess;
    void setIsGeneratingMeetingCoachRecap(bool value);
    void setMeetingCoachRecap(const std::optional<MeetingCoachRecap>& value);
    void setNoReviewReason(const std::optional<QString>& value);
    void setModelWait(const std::optional<std::chrono::seconds>& value);
    // Keeps the working state on screen for its minimum; an outcome published meanwhile waits for its end.
    void showWorkingStateForItsMinimum();
    // Publishes what a request ended with, once the working state has been on screen long enough.
    void publishOutcome(std::function<void()> outcome);

    const MeetingRun& m_run;
    const Transcript& m_transcript;
    const TaskDraft& m_taskDraft;
    const CalendarFeed& m_calendar;
    MeetingCoachLink* m_link = &MeetingCoachLink::none();
    bool m_isGeneratingMeetingCoachRecap = false;
    std::optional<MeetingCoachRecap> m_meetingCoachRecap;
    std::optional<QString> m_noReviewReason;
    std::optional<std::chrono::seconds> m_modelWait;
    // The review under way, cancelled by any newer request, and the transcript the kept review was written from.
    ReplaceableTask m_meetingCoachRecapTask;
    std::optional<QString> m_meetingCoachRecapFingerprint;
    // Runs while the working state has not yet been shown for its minimum; an outcome that comes sooner waits
    // for it here, and a newer request or a cleared meeting drops it.
    ReplaceableTask m_workingStateShown;
    std::function<void()> m_pendingOutcome;
};

}  // namespace vesk
