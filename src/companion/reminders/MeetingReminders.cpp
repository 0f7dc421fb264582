#include "companion/reminders/MeetingReminders.h"

#include "companion/MeetingPrepReadinessSource.h"
#include "companion/reminders/NotifiedMeetings.h"
#include "companion/reminders/ReminderPresenter.h"
#include "companion/views/ToastNotificationController.h"
#include "config/AppSettings.h"
#include "config/FlexibleDateParser.h"
#include "core/AppNotificationCenter.h"
#include "core/WallClock.h"
#include "platform/MeetingReminderCategory.h"

#include <QPointer>
#include <QRegularExpression>

namespace vesk {

namespace {

const QString reminderTitle = QStringLiteral("Meeting in 1 min");

std::optional<QString> trimmedMeetingURL(const VeskCalendarEvent& event)
{
    if (!event.meeting_url)
        return std::nullopt;
    const QString url = event.meeting_url->trimmed();
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

// A start without a time of day belongs to an all-day event: there is no moment a minute before it to remind at.
bool isDateOnly(const QString& start)
{
    static const QRegularExpression dateOnly(QStringLiteral("^\\s*\\d{4}-\\d{2}-\\d{2}\\s*$"));
    return dateOnly.match(start).hasMatch();
}

std::optional<QDateTime> startOf(const VeskCalendarEvent& event)
{
    if (isDateOnly(event.start))
        return std::nullopt;
    return FlexibleDateParser::parse(event.start);
}

QString noticeKey(const VeskCalendarEvent& event)
{
    return event.start + QLatin1Char('|') + event.title;
}

QVariantMap reminderUserInfo(const ReminderMeetingNames& names, const VeskCalendarEvent& event)
{
    QVariantMap info{{QLatin1String(AppNotificationCenter::meetingTitleKey), names.displayTitle(event)},
                     {QLatin1String(AppNotificationCenter::meetingStartKey), event.start},
                     {QLatin1String(AppNotificationCenter::eventKeyKey), names.prepKey(event)}};
    if (const auto url = trimmedMeetingURL(event))
        info.insert(QLatin1String(AppNotificationCenter::meetingURLKey), *url);
    return info;
}

}  // namespace

MeetingReminders::MeetingReminders(Services services, QObject* parent)
    : QObject(parent), m_services(services), m_alarm(m_pending, services.clock, services.wake)
{
    connect(&m_alarm, &ReminderAlarm::due, this, &MeetingReminders::deliver);
}

QCoro::Task<> MeetingReminders::scheduleMeetingReminders(QList<VeskCalendarEvent> events)
{
    const quint64 run = ++m_schedulingRuns;
    const QString prefix = QString::fromLatin1(requestIdentifierPrefix);
    if (!AppSettings::meetingRemindersEnabled()) {
        m_pending.removeWithPrefix(prefix);
        co_return;
    }
    QPointer<MeetingReminders> self(this);
    auto check = m_services.permission.isAuthorized();
    const bool authorized = co_await check;
    // A run begun meanwhile holds the newer list of events: the older one must not put back what it removed.
    if (!self || run != m_schedulingRuns || !authorized)
        co_return;
    m_pending.removeWithPrefix(prefix);
    const QDateTime now = m_services.clock.now();
    for (const VeskCalendarEvent& event : events)
        scheduleOne(event, now);
}

void MeetingReminders::scheduleOne(const VeskCalendarEvent& event, const QDateTime& now)
{
    const std::optional<QDateTime> start = startOf(event);
    if (!start || *start <= now)
        return;
    const QDateTime fireTime = start->addSecs(-leadTime.count());
    if (now.secsTo(fireTime) <= 0) {
        notifyImminentMeeting(event, now);
        return;
    }
    const int readiness = m_services.readiness.readinessOrNone(m_services.names.prepKey(event));
    NotificationRequest request;
    request.category = QString::fromLatin1(MeetingReminderCategory::identifier);
    request.title = reminderTitle;
    request.body = prepStatusLine(m_services.names, m_services.names.displayTitle(event), readiness, event);
    request.userInfo = reminderUserInfo(m_services.names, event);
    request.playSound = true;
    m_pending.add({QString::fromLatin1(requestIdentifierPrefix) + event.start, request,
                   ReminderTrigger::forFireTime(now, fireTime), *start});
}

void MeetingReminders::notifyImminentMeeting(const VeskCalendarEvent& event, const QDateTime& now)
{
    if (!AppSettings::meetingRemindersEnabled())
        return;
    const std::optional<QDateTime> start = startOf(event);
    const std::optional<QDateTime> end = FlexibleDateParser::parse(event.end);
    if (!start || !end)
        return;
    const qint64 secondsUntilStart = (now.msecsTo(*start) + 999) / 1000;
    if (now.msecsTo(*start) <= 0 || now.msecsTo(*start) > imminentWindow.count() * 1000)
        return;
    const QString key = noticeKey(event);
    if (NotifiedMeetings::contains(key))
        return;
    NotifiedMeetings::markNotified(key);
    postImminentNotice(event, secondsUntilStart);
}

QString MeetingReminders::prepStatusLine(const ReminderMeetingNames& names, const QString& text, int readiness,
                                         const VeskCalendarEvent& event)
{
    QString line = text;
    if (const auto url = trimmedMeetingURL(event)) {
        const QUrl link(*url, QUrl::StrictMode);
        if (link.isValid() && !link.scheme().isEmpty())
            line += QStringLiteral(" \u2014 ") + names.joinButtonLabel(link);
    }
    line += QStringLiteral(" \u00B7 ");
    if (readiness == 0)
        line += QStringLiteral("No prep yet");
    else if (readiness == 1)
        line += QStringLiteral("Prep in progress");
    else
        line += QStringLiteral("Prep ready");
    return line;
}

void MeetingReminders::postImminentNotice(const VeskCalendarEvent& event, qint64 secondsUntilStart)
{
    const qint64 minutes = std::max<qint64>(1, (secondsUntilStart + 59) / 60);
    const QString displayTitle = m_services.names.displayTitle(event);
    const QString eventKey = m_services.names.prepKey(event);
    const int readiness = m_services.readiness.readinessOrNone(eventKey);
    const QString body = prepStatusLine(m_services.names, displayTitle, readiness, event);
    const QString title = QStringLiteral("Meeting in %1 min").arg(minutes);
    QPointer<MeetingReminders> self(this);
    QPointer<ToastNotificationController> toast(&m_services.toast);
    const QString start = event.start;
    QMetaObject::invokeMethod(
        &m_services.toast,
        [self, toast, title, body, displayTitle, start, eventKey, readiness] {
            // Asked when the toast would show: a start from an earlier toast may have begun meanwhile.
            if (self && toast && !self->m_services.recording.isRecorded(eventKey))
                toast->show(title, body, displayTitle, start, eventKey, readiness);
        },
        Qt::QueuedConnection);
}

void MeetingReminders::deliver(const PendingReminder& reminder)
{
    // A reminder that fell due while the computer slept is shown on waking only while its meeting is still ahead.
    if (reminder.meetingStart <= m_services.clock.now())
        return;
    const QVariant eventKey = reminder.request.userInfo.value(QLatin1String(AppNotificationCenter::eventKeyKey));
    if (m_services.recording.isRecorded(eventKey.toString()))
        return;
    [](ReminderPresenter& presenter, NotificationRequest request) -> QCoro::Task<> {
        auto shown = presenter.present(std::move(request));
        co_await shown;
    }(m_services.presenter, reminder.request);
}

}  // namespace vesk
