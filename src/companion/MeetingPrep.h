#pragma once

#include "service/VeskCalendarRecords.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesk {

// One line of a sheet's list; new lines get a fresh upper-case UUID.
struct MeetingPrepLine {
    QString id;
    QString text;
    bool isDone = false;

    static MeetingPrepLine create(const QString& text = {});
    bool isFilled() const;
    bool operator==(const MeetingPrepLine&) const = default;
};

// The template a sheet starts from; the raw value is the case's name.
enum class MeetingPrepTemplateID { discovery, clientCheckIn, kickoff, blank };

namespace MeetingPrepTemplate {

// Every template, in the order of the editor's chooser.
QList<MeetingPrepTemplateID> all();
QString rawValue(MeetingPrepTemplateID id);
std::optional<MeetingPrepTemplateID> fromRawValue(const QString& raw);
QString title(MeetingPrepTemplateID id);
QString summary(MeetingPrepTemplateID id);

struct Lines {
    QList<MeetingPrepLine> outcomes;
    QList<MeetingPrepLine> agenda;
    QList<MeetingPrepLine> questions;
};
// The template's starting lines, each with a new identifier on every call.
Lines defaultLines(MeetingPrepTemplateID id);

}  // namespace MeetingPrepTemplate

// The user's preparation sheet of one calendar event; `id` is the event's key.
struct MeetingPrep {
    QString id;
    QString meetingTitle;
    QString meetingStartRaw;
    std::optional<QDateTime> meetingStart;
    std::optional<QString> meetingURL;
    MeetingPrepTemplateID templateID = MeetingPrepTemplateID::blank;
    QList<MeetingPrepLine> outcomes;
    QList<MeetingPrepLine> agenda;
    QList<MeetingPrepLine> questions;
    QString notes;
    QStringList links;
    QDateTime createdAt;
    QDateTime updatedAt;

    // 0 nothing prepared, 1 in progress, 2 ready: by how many of outcomes, agenda, questions, notes and links
    // hold something other than white space.
    int readiness() const;
    // Questions with text that are not ticked off, in order.
    QList<MeetingPrepLine> unansweredQuestions() const;
    // Appends the earlier sheet's unanswered questions this sheet lacks (compared trimmed, lower-cased) and stamps
    // the change.
    void carryOverQuestions(const MeetingPrep& earlier, const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Switches to a template, replacing the three lists with its lines.
    void applyTemplate(MeetingPrepTemplateID id, const QDateTime& now = QDateTime::currentDateTimeUtc());

    // A new sheet for a key, from a template, created now.
    static MeetingPrep create(const QString& id, const QString& title, const QString& startRaw,
                              MeetingPrepTemplateID templateID, const QDateTime& now);
    // Title, start and link from the event; the rest stays.
    void refreshFrom(const VeskCalendarEvent& event);

    // Dates as ISO-8601 UTC with whole seconds and "Z"; every key but the two optional ones is required, and a
    // date with a fraction or in another form fails the record.
    QJsonObject toJson() const;
    static std::optional<MeetingPrep> fromJson(const QJsonObject& object);

    bool operator==(const MeetingPrep&) const = default;
};

namespace MeetingPrepEvent {

// The event's title trimmed, "Upcoming meeting" when that is empty.
QString displayTitle(const VeskCalendarEvent& event);
// The key of the event's sheet: its start as received, "|", its display title.
QString prepKey(const VeskCalendarEvent& event);

}  // namespace MeetingPrepEvent

}  // namespace vesk
