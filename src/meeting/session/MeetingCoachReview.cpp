#include "meeting/session/MeetingCoachReview.h"

#include "core/Clock.h"
#include "core/Wakeup.h"
#include "core/WordSplitter.h"
#include "meeting/account/CalendarFeed.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/base/PublishedValue.h"
#include "meeting/account/TaskDraft.h"
#include "meeting/transcript/Transcript.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace vesk {

namespace {

constexpr qsizetype fingerprintSegments = 40;
constexpr qsizetype fingerprintTextLength = 80;
constexpr qsizetype substantialWordCount = 3;
constexpr qsizetype shortestAttendeeName = 2;

bool hasSubstance(const QList<TranscriptSegment>& segments)
{
    // Words as the coach counts them, so that a line of Chinese or Japanese, written without spaces, has its words.
    return std::any_of(segments.cbegin(), segments.cend(), [](const TranscriptSegment& segment) {
        return WordSplitter::words(segment.text).size() > substantialWordCount;
    });
}

// Fires once the event loop delivers the event it posts to itself: after every event posted before it at its
// priority, the lowest, where the windows' paints wait.
class PostedTurn final : public Wakeup {
public:
    PostedTurn() { QCoreApplication::postEvent(this, new QEvent(type()), Qt::LowEventPriority); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != type())
            return Wakeup::event(event);
        fire();
        return true;
    }

private:
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
};

// Suspends until the event loop has handled what was posted before, the paint of what was just put on screen
// among it; false when `token` is cancelled first.
QCoro::Task<bool> afterPostedEvents(CancellationToken token)
{
    if (token.isCancelled())
        co_return false;
    PostedTurn turn;
    QObject::connect(token.state(), &CancellationState::cancelled, &turn, &Wakeup::fire);
    co_await qCoro(&turn, &Wakeup::fired);
    co_return !token.isCancelled();
}

bool containsIgnoringCase(const QStringList& names, const QString& name)
{
    return std::any_of(names.cbegin(), names.cend(),
                       [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
}

}  // namespace

MeetingCoachReview::MeetingCoachReview(const MeetingRun& run, const Transcript& transcript,
                                       const TaskDraft& taskDraft, const CalendarFeed& calendar, QObject* parent)
    : QObject(parent), m_run(run), m_transcript(transcript), m_taskDraft(taskDraft), m_calendar(calendar)
{
}

QString MeetingCoachReview::transcriptFingerprint(const QList<TranscriptSegment>& segments)
{
    QStringList lines;
    for (qsizetype i = std::max<qsizetype>(0, segments.size() - fingerprintSegments); i < segments.size(); ++i)
        lines << segments[i].speakerLabel + QLatin1Char('|') + segments[i].text.left(fingerprintTextLength);
    return lines.join(QLatin1Char('\n'));
}

MeetingCoachContext MeetingCoachReview::meetingCoachContext() const
{
    MeetingCoachContext context;
    context.meetingTitle = m_run.title();
    if (const auto clientID = TaskDraft::trimmedPickerID(m_taskDraft.selectedClientPickerID())) {
        const auto it = std::find_if(m_taskDraft.clients().cbegin(), m_taskDraft.clients().cend(),
                                     [&](const VeskClientOption& client) { return client.id == *clientID; });
        if (it != m_taskDraft.clients().cend())
            context.clientName = it->name;
    }
    context.youLabel = QStringLiteral("You");
    context.language = meetingLanguage();

    QStringList names;
    // A long meeting repeats a few labels many times: each is looked at once.
    QSet<QString> seen;
    for (const TranscriptSegment& segment : m_transcript.segments()) {
        if (seen.contains(segment.speakerLabel))
            continue;
        seen.insert(segment.speakerLabel);
        const QString label = segment.speakerLabel.trimmed();
        const QString lower = label.toLower();
        if (lower == QLatin1String("me") || lower == QLatin1String("you") || lower.startsWith(QLatin1String("them")))
            continue;
        if (!names.contains(label))
            names << label;
    }
    std::sort(names.begin(), names.end());  // plain character-code order
    if (const auto counterpart = m_link->counterpartName(m_run.title());
        counterpart && !containsIgnoringCase(names, *counterpart))
        names.prepend(*counterpart);
    const QString ownEmail = m_calendar.calendarUserEmail().value_or(QString()).trimmed().toLower();
    for (const VeskCalendarAttendee& attendee : m_calendar.calendarAttendees()) {
        const QString name = attendee.name.trimmed();
        const QString email = attendee.email.trimmed().toLower();
        if (name.size() < shortestAttendeeName || (!email.isEmpty() && email == ownEmail))
            continue;
        if (!containsIgnoringCase(names, name))
            names << name;
    }
    context.counterpartNames = names;
    return context;
}

QString MeetingCoachReview::meetingLanguage() const
{
    // The language the meeting is recognised in, as it was fixed at its first capture (a later change in Settings
    // reaches later meetings only); left to the recogniser, the one it reported for this meeting, and English for
    // a meeting whose files kept none. Text the small English model wrote in place of another language is English.
    const QString english = QString::fromLatin1(MeetingCoachContext::englishLanguage);
    if (m_run.recognisedAsEnglish())
        return english;
    const TranscriptionSpeechLanguage chosen = m_run.language().speech();
    if (chosen != TranscriptionSpeechLanguage::autoDetect)
        return chosen.rawValue();
    return m_run.recognisedLanguage().code().value_or(english);
}

QCoro::Task<> MeetingCoachReview::generateMeetingCoachRecap(bool force)
{
    // A review under way was asked for the transcript as it stood then, perhaps of another meeting: it ends here,
    // before any way out below, so that it can never be shown beside the transcript on screen now.
    const CancellationToken task = m_meetingCoachRecapTask.replace();
    m_workingStateShown.cancel();
    m_pendingOutcome = nullptr;
    if (!force && m_meetingCoachRecap
        && m_meetingCoachRecapFingerprint == transcriptFingerprint(m_transcript.segments())) {
        setIsGeneratingMeetingCoachRecap(false);
        co_return;
    }
    setNoReviewReason(std::nullopt);
    setIsGeneratingMeetingCoachRecap(true);
    showWorkingStateForItsMinimum();

    if (!hasSubstance(m_transcript.segments())) {
        publishOutcome([this] {
            setMeetingCoachRecap(std::nullopt);
            m_meetingCoachRecapFingerprint.reset();
            setNoReviewReason(QString::fromUtf8(noSubstanceReason));
            setIsGeneratingMeetingCoachRecap(false);
        });
        co_return;
    }
    const QString fingerprint = transcriptFingerprint(m_transcript.segments());
    // The lines as they stand now, shared: their entries are made once the meeting has been painted.
    const QList<TranscriptSegment> lines = m_transcript.segments();
    const MeetingCoachContext context = meetingCoachContext();

    QPointer<MeetingCoachReview> self(this);
    // The lines are taken; the request is built once what is on screen has been painted, so that a meeting just
    // opened shows its lines before the coach's work begins beside them. The await rule (core/Async.h): a named
    // task, awaited alone.
    QCoro::Task<bool> painted = afterPostedEvents(task);
    const bool wanted = co_await painted;
    // Left meanwhile, or asked again: nothing of this request is built.
    if (!self || !wanted)
        co_return;
    QList<MeetingCoachEntry> entries;
    entries.reserve(lines.size());
    for (const TranscriptSegment& segment : lines)
        entries << MeetingCoachEntry{segment.speakerLabel, segment.text, segment.date};
    const auto modelAsked = [self, task](std::chrono::seconds longestWait) {
        if (self && !task.isCancelled())
            self->setModelWait(longestWait);
    };
    // The task is built on its own (the await rule, core/Async.h): the callback is an argument temporary.
    QCoro::Task<std::optional<MeetingCoachRecap>> asking = m_link->generateRecap(entries, context, task, modelAsked);
    const std::optional<MeetingCoachRecap> recap = co_await asking;
    // A newer request or a cleared meeting cancelled this one and owns the flag now.
    if (!self || task.isCancelled())
        co_return;
    publishOutcome([this, recap, fingerprint] {
        if (recap) {
            setMeetingCoachRecap(recap);
            m_meetingCoachRecapFingerprint = fingerprint;
        }
        // The coach not being there yet ends this one without a review.
        setIsGeneratingMeetingCoachRecap(false);
    });
}

void MeetingCoachReview::showWorkingStateForItsMinimum()
{
    // On the shared clock, which never ends a span early (a coarse Qt timer may, by up to 5 %).
    [](QPointer<MeetingCoachReview> self, CancellationToken shown) -> QCoro::Task<> {
        QCoro::Task<bool> sleeping = Clock::shared().sleepFor(workingStateMinimum, shown);
        if (!co_await sleeping || !self)
            co_return;
        self->m_workingStateShown.cancel();
        if (auto outcome = std::exchange(self->m_pendingOutcome, nullptr))
            outcome();
    }(this, m_workingStateShown.replace());
}

void MeetingCoachReview::publishOutcome(std::function<void()> outcome)
{
    if (m_workingStateShown.isPending())
        m_pendingOutcome = std::move(outcome);
    else
        outcome();
}

void MeetingCoachReview::startMeetingCoachRecap(bool force)
{
    [](QPointer<MeetingCoachReview> self, bool forced) -> QCoro::Task<> {
        if (self)
            co_await self->generateMeetingCoachRecap(forced);
    }(this, force);
}

void MeetingCoachReview::clear()
{
    setMeetingCoachRecap(std::nullopt);
    setNoReviewReason(std::nullopt);
    m_meetingCoachRecapFingerprint.reset();
    m_meetingCoachRecapTask.cancel();
    m_workingStateShown.cancel();
    m_pendingOutcome = nullptr;
    setIsGeneratingMeetingCoachRecap(false);
}

void MeetingCoachReview::setIsGeneratingMeetingCoachRecap(bool value)
{
    // A new request has not asked a model yet; an ended one no longer waits for one.
    setModelWait(std::nullopt);
    assignPublished(*this, m_isGeneratingMeetingCoachRecap, value,
                    &MeetingCoachReview::isGeneratingMeetingCoachRecapChanged);
}

void MeetingCoachReview::setMeetingCoachRecap(const std::optional<MeetingCoachRecap>& value)
{
    assignPublished(*this, m_meetingCoachRecap, value, &MeetingCoachReview::meetingCoachRecapChanged);
}

void MeetingCoachReview::setNoReviewReason(const std::optional<QString>& value)
{
    assignPublished(*this, m_noReviewReason, value, &MeetingCoachReview::noReviewReasonChanged);
}

void MeetingCoachReview::setModelWait(const std::optional<std::chrono::seconds>& value)
{
    assignPublished(*this, m_modelWait, value, &MeetingCoachReview::modelWaitChanged);
}

}  // namespace vesk
