#include "companion/MeetingCoachRecap.h"

#include "core/ReferenceDate.h"

#include <QJsonArray>

namespace vesk {

namespace {

const QString criticalPriority = QStringLiteral("critical");

bool hasAll(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (!object.contains(QLatin1String(key)))
            return false;
    }
    return true;
}

}  // namespace

QJsonObject MeetingCoachNextStep::toJson() const
{
    return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("owner"), owner},
            {QStringLiteral("task"), task},
            {QStringLiteral("priority"), priority}};
}

std::optional<MeetingCoachNextStep> MeetingCoachNextStep::fromJson(const QJsonObject& object)
{
    if (!hasAll(object, {"id", "owner", "task", "priority"}))
        return std::nullopt;
    const QJsonValue owner = object.value(QStringLiteral("owner"));
    const QJsonValue task = object.value(QStringLiteral("task"));
    const QJsonValue priority = object.value(QStringLiteral("priority"));
    const QUuid id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
    if (id.isNull() || !owner.isString() || !task.isString() || !priority.isString())
        return std::nullopt;
    return MeetingCoachNextStep{id, owner.toString(), task.toString(), priority.toString()};
}

QString MeetingCoachRecap::plainText() const
{
    QStringList lines{QStringLiteral("Summary"), summary};
    if (!keyTakeaways.isEmpty()) {
        lines << QString() << QStringLiteral("Key takeaways");
        for (const QString& takeaway : keyTakeaways)
            lines << QStringLiteral("\u2022 ") + takeaway;
    }
    if (!nextSteps.isEmpty()) {
        lines << QString() << QStringLiteral("Suggested next steps");
        for (const MeetingCoachNextStep& step : nextSteps) {
            QString line = QStringLiteral("\u2022 ") + step.owner + QStringLiteral(" \u2014 ") + step.task;
            if (step.priority.toLower() == criticalPriority)
                line += QStringLiteral(" [critical]");
            lines << line;
        }
    }
    if (!coachingTip.isEmpty())
        lines << QString() << QStringLiteral("Next meeting") << coachingTip;
    lines << QString()
          << QStringLiteral("Talk split: You %1% \u00b7 Them %2%").arg(youTalkPercent).arg(themTalkPercent);
    return lines.join(QLatin1Char('\n'));
}

QString MeetingCoachRecap::rawValue(Source source)
{
    switch (source) {
    case Source::localModel:
        return QStringLiteral("localModel");
    case Source::heuristic:
        break;
    }
    return QStringLiteral("heuristic");
}

std::optional<MeetingCoachRecap::Source> MeetingCoachRecap::sourceFromRawValue(const QString& raw)
{
    for (Source source : {Source::localModel, Source::heuristic}) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

QJsonObject MeetingCoachRecap::toJson() const
{
    QJsonArray steps;
    for (const MeetingCoachNextStep& step : nextSteps)
        steps.append(step.toJson());
    return {{QStringLiteral("summary"), summary},
            {QStringLiteral("keyTakeaways"), QJsonArray::fromStringList(keyTakeaways)},
            {QStringLiteral("nextSteps"), steps},
            {QStringLiteral("coachingTip"), coachingTip},
            {QStringLiteral("youTalkPercent"), youTalkPercent},
            {QStringLiteral("themTalkPercent"), themTalkPercent},
            {QStringLiteral("generatedAt"), ReferenceDate::secondsSinceReference(generatedAt)},
            {QStringLiteral("source"), rawValue(source)}};
}

std::optional<MeetingCoachRecap> MeetingCoachRecap::fromJson(const QJsonObject& object)
{
    if (!hasAll(object, {"summary", "keyTakeaways", "nextSteps", "coachingTip", "youTalkPercent", "themTalkPercent",
                         "generatedAt", "source"}))
        return std::nullopt;
    const QJsonValue summary = object.value(QStringLiteral("summary"));
    const QJsonValue takeaways = object.value(QStringLiteral("keyTakeaways"));
    const QJsonValue steps = object.value(QStringLiteral("nextSteps"));
    const QJsonValue tip = object.value(QStringLiteral("coachingTip"));
    const QJsonValue you = object.value(QStringLiteral("youTalkPercent"));
    const QJsonValue them = object.value(QStringLiteral("themTalkPercent"));
    const QJsonValue generatedAt = object.value(QStringLiteral("generatedAt"));
    const std::optional<Source> source = sourceFromRawValue(object.value(QStringLiteral("source")).toString());
    if (!summary.isString() || !takeaways.isArray() || !steps.isArray() || !tip.isString() || !you.isDouble()
        || !them.isDouble() || !generatedAt.isDouble() || !ReferenceDate::readStoredSeconds(generatedAt.toDouble())
        || !source)
        return std::nullopt;

    MeetingCoachRecap recap;
    recap.summary = summary.toString();
    for (const QJsonValue& takeaway : takeaways.toArray()) {
        if (!takeaway.isString())
            return std::nullopt;
        recap.keyTakeaways << takeaway.toString();
    }
    for (const QJsonValue& step : steps.toArray()) {
        const std::optional<MeetingCoachNextStep> decoded = MeetingCoachNextStep::fromJson(step.toObject());
        if (!step.isObject() || !decoded)
            return std::nullopt;
        recap.nextSteps << *decoded;
    }
    recap.coachingTip = tip.toString();
    recap.youTalkPercent = you.toInt();
    recap.themTalkPercent = them.toInt();
    recap.generatedAt = ReferenceDate::fromSecondsSinceReference(generatedAt.toDouble());
    recap.source = *source;
    return recap;
}

}  // namespace vesk
