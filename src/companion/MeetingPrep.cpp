#include "companion/MeetingPrep.h"

#include "config/FlexibleDateParser.h"
#include "core/ReferenceDate.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <array>

namespace vesk {

namespace {

constexpr int filledPartsForReady = 2;

struct TemplateTexts {
    MeetingPrepTemplateID id;
    const char* raw;
    const char* title;
    const char* summary;
    QStringList outcomes;
    QStringList agenda;
    QStringList questions;
};

const std::array<TemplateTexts, 4>& templates()
{
    static const std::array<TemplateTexts, 4> table{{
        {MeetingPrepTemplateID::discovery, "discovery", "Discovery / sales", "Qualify fit, budget, and next steps",
         {"Confirm project fit and next step", "Leave with clear budget / timeline signal"},
         {"Their goals and current situation", "What they've tried and why now", "Scope sketch and rough investment",
          "Decision process and next meeting"},
         {"What does success look like in 90 days?", "What's the cost of doing nothing?",
          "Who else needs to weigh in on a yes?", "What's the budget range you're working with?",
          "When do you need this live?"}},
        {MeetingPrepTemplateID::clientCheckIn, "clientCheckIn", "Client check-in", "Wins, blockers, and open decisions",
         {"Align on priorities for this period", "Leave with clear owners on open decisions"},
         {"Wins since last meeting", "Blockers and risks", "Open decisions", "Upcoming deliverables",
          "Asks / help needed"},
         {"What's working well right now?", "What's blocking progress?", "Any scope or priority changes?",
          "What should we drop or defer?"}},
        {MeetingPrepTemplateID::kickoff, "kickoff", "Project kickoff", "Success criteria, scope, and cadence",
         {"Agree success criteria and first milestones", "Confirm owners, tools, and communication cadence"},
         {"Project goals and non-goals", "Stakeholders and decision makers", "Deliverables and timeline",
          "Access, tools, and brand assets", "Meeting cadence and channels", "Risks and open questions"},
         {"How will we know this project succeeded?", "Who is the day-to-day point of contact?",
          "What's out of scope for v1?", "What access do we need in the first week?",
          "How do you prefer feedback and approvals?"}},
        {MeetingPrepTemplateID::blank, "blank", "Blank", "Start empty and write your own", {}, {}, {}},
    }};
    return table;
}

const TemplateTexts& texts(MeetingPrepTemplateID id)
{
    return *std::find_if(templates().begin(), templates().end(), [&](const TemplateTexts& t) { return t.id == id; });
}

QList<MeetingPrepLine> linesOf(const QStringList& texts)
{
    QList<MeetingPrepLine> lines;
    for (const QString& text : texts)
        lines.append(MeetingPrepLine::create(text));
    return lines;
}

bool anyFilled(const QList<MeetingPrepLine>& lines)
{
    return std::any_of(lines.cbegin(), lines.cend(), [](const MeetingPrepLine& line) { return line.isFilled(); });
}

// The file's one date form: ISO-8601 with whole seconds; written in UTC with "Z".
const QRegularExpression& isoDatePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    return pattern;
}

QString isoDate(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> readISODate(const QJsonValue& value)
{
    const QString text = value.toString();
    if (!value.isString() || !isoDatePattern().match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QJsonArray linesToJson(const QList<MeetingPrepLine>& lines)
{
    QJsonArray array;
    for (const MeetingPrepLine& line : lines)
        array.append(QJsonObject{{QStringLiteral("id"), line.id},
                                 {QStringLiteral("text"), line.text},
                                 {QStringLiteral("isDone"), line.isDone}});
    return array;
}

std::optional<QList<MeetingPrepLine>> linesFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<MeetingPrepLine> lines;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject object = item.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue text = object.value(QStringLiteral("text"));
        const QJsonValue done = object.value(QStringLiteral("isDone"));
        if (!item.isObject() || !id.isString() || !text.isString() || !done.isBool())
            return std::nullopt;
        lines.append(MeetingPrepLine{id.toString(), text.toString(), done.toBool()});
    }
    return lines;
}

}  // namespace

MeetingPrepLine MeetingPrepLine::create(const QString& text)
{
    return MeetingPrepLine{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), text, false};
}

bool MeetingPrepLine::isFilled() const
{
    return !text.trimmed().isEmpty();
}

namespace MeetingPrepTemplate {

QList<MeetingPrepTemplateID> all()
{
    QList<MeetingPrepTemplateID> ids;
    for (const TemplateTexts& t : templates())
        ids.append(t.id);
    return ids;
}

QString rawValue(MeetingPrepTemplateID id)
{
    return QString::fromLatin1(texts(id).raw);
}

std::optional<MeetingPrepTemplateID> fromRawValue(const QString& raw)
{
    for (const TemplateTexts& t : templates())
        if (raw == QLatin1String(t.raw))
            return t.id;
    return std::nullopt;
}

QString title(MeetingPrepTemplateID id)
{
    return QString::fromUtf8(texts(id).title);
}

QString summary(MeetingPrepTemplateID id)
{
    return QString::fromUtf8(texts(id).summary);
}

Lines defaultLines(MeetingPrepTemplateID id)
{
    const TemplateTexts& t = texts(id);
    return Lines{linesOf(t.outcomes), linesOf(t.agenda), linesOf(t.questions)};
}

}  // namespace MeetingPrepTemplate

int MeetingPrep::readiness() const
{
    const bool hasLink = std::any_of(links.cbegin(), links.cend(), [](const QString& l) { return !l.trimmed().isEmpty(); });
    const int filled = int(anyFilled(outcomes)) + int(anyFilled(agenda)) + int(anyFilled(questions))
                       + int(!notes.trimmed().isEmpty()) + int(hasLink);
    return std::min(filled, filledPartsForReady);
}

QList<MeetingPrepLine> MeetingPrep::unansweredQuestions() const
{
    QList<MeetingPrepLine> open;
    for (const MeetingPrepLine& line : questions)
        if (line.isFilled() && !line.isDone)
            open.append(line);
    return open;
}

void MeetingPrep::carryOverQuestions(const MeetingPrep& earlier, const QDateTime& now)
{
    QSet<QString> present;
    for (const MeetingPrepLine& line : questions)
        if (line.isFilled())
            present.insert(line.text.trimmed().toLower());
    // The set is not extended while appending: two earlier questions that differ only in case both come over.
    for (const MeetingPrepLine& line : earlier.unansweredQuestions()) {
        const QString text = line.text.trimmed();
        if (!present.contains(text.toLower()))
            questions.append(MeetingPrepLine::create(text));
    }
    updatedAt = now;
}

void MeetingPrep::applyTemplate(MeetingPrepTemplateID id, const QDateTime& now)
{
    MeetingPrepTemplate::Lines lines = MeetingPrepTemplate::defaultLines(id);
    templateID = id;
    outcomes = std::move(lines.outcomes);
    agenda = std::move(lines.agenda);
    questions = std::move(lines.questions);
    updatedAt = now;
}

MeetingPrep MeetingPrep::create(const QString& id, const QString& title, const QString& startRaw,
                                MeetingPrepTemplateID templateID, const QDateTime& now)
{
    MeetingPrep prep;
    prep.id = id;
    prep.meetingTitle = title;
    prep.meetingStartRaw = startRaw;
    prep.meetingStart = ReferenceDate::storable(FlexibleDateParser::parse(startRaw));
    prep.applyTemplate(templateID, now);
    prep.createdAt = now;
    return prep;
}

void MeetingPrep::refreshFrom(const VeskCalendarEvent& event)
{
    meetingTitle = MeetingPrepEvent::displayTitle(event);
    meetingStartRaw = event.start;
    meetingStart = ReferenceDate::storable(FlexibleDateParser::parse(event.start));
    meetingURL = event.meeting_url;
}

QJsonObject MeetingPrep::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("meetingTitle"), meetingTitle},
                       {QStringLiteral("meetingStartRaw"), meetingStartRaw},
                       {QStringLiteral("templateID"), MeetingPrepTemplate::rawValue(templateID)},
                       {QStringLiteral("outcomes"), linesToJson(outcomes)},
                       {QStringLiteral("agenda"), linesToJson(agenda)},
                       {QStringLiteral("questions"), linesToJson(questions)},
                       {QStringLiteral("notes"), notes},
                       {QStringLiteral("links"), QJsonArray::fromStringList(links)},
                       {QStringLiteral("createdAt"), isoDate(createdAt)},
                       {QStringLiteral("updatedAt"), isoDate(updatedAt)}};
    if (meetingStart)
        object.insert(QStringLiteral("meetingStart"), isoDate(*meetingStart));
    if (meetingURL)
        object.insert(QStringLiteral("meetingURL"), *meetingURL);
    return object;
}

std::optional<MeetingPrep> MeetingPrep::fromJson(const QJsonObject& object)
{
    const auto string = [&](const char* key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    MeetingPrep prep;
    const auto id = string("id");
    const auto title = string("meetingTitle");
    const auto startRaw = string("meetingStartRaw");
    const auto notes = string("notes");
    const auto templateID = MeetingPrepTemplate::fromRawValue(string("templateID").value_or(QString()));
    auto outcomes = linesFromJson(object.value(QStringLiteral("outcomes")));
    auto agenda = linesFromJson(object.value(QStringLiteral("agenda")));
    auto questions = linesFromJson(object.value(QStringLiteral("questions")));
    const auto createdAt = readISODate(object.value(QStringLiteral("createdAt")));
    const auto updatedAt = readISODate(object.value(QStringLiteral("updatedAt")));
    const QJsonValue links = object.value(QStringLiteral("links"));
    if (!id || !title || !startRaw || !notes || !templateID || !outcomes || !agenda || !questions || !createdAt
        || !updatedAt || !links.isArray())
        return std::nullopt;
    for (const QJsonValue& link : links.toArray()) {
        if (!link.isString())
            return std::nullopt;
        prep.links.append(link.toString());
    }
    if (object.contains(QStringLiteral("meetingStart"))) {
        prep.meetingStart = readISODate(object.value(QStringLiteral("meetingStart")));
        if (!prep.meetingStart)
            return std::nullopt;
    }
    if (object.contains(QStringLiteral("meetingURL"))) {
        prep.meetingURL = string("meetingURL");
        if (!prep.meetingURL)
            return std::nullopt;
    }
    prep.id = *id;
    prep.meetingTitle = *title;
    prep.meetingStartRaw = *startRaw;
    prep.templateID = *templateID;
    prep.outcomes = std::move(*outcomes);
    prep.agenda = std::move(*agenda);
    prep.questions = std::move(*questions);
    prep.notes = *notes;
    prep.createdAt = *createdAt;
    prep.updatedAt = *updatedAt;
    return prep;
}

namespace MeetingPrepEvent {

QString displayTitle(const VeskCalendarEvent& event)
{
    const QString title = event.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Upcoming meeting") : title;
}

QString prepKey(const VeskCalendarEvent& event)
{
    return event.start + QLatin1Char('|') + displayTitle(event).trimmed();
}

}  // namespace MeetingPrepEvent

}  // namespace vesk
