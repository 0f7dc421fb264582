#include "companion/MeetingCoachChatCompletion.h"

#include "companion/ServerText.h"
#include "service/VeskJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <initializer_list>
#include <utility>

namespace vesk::MeetingCoachChatCompletion {

namespace {

// The most of a server's error text carried into a status sentence.
constexpr qsizetype serverErrorTextLength = 200;
// The most of an error page's title that is decoded: room for the text carried even if every character of it is
// written as a reference ("&#x1F600;" for 2 units).
constexpr qsizetype encodedTitleLength = serverErrorTextLength * 10;

// JSON objects are written by hand here because QJsonObject sorts its keys, and a model server that constrains
// the answer to the schema generates its properties in the order they are written.
using ChatMember = std::pair<const char*, QByteArray>;

QByteArray chatJsonText(const QJsonValue& value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray chatObject(std::initializer_list<ChatMember> members)
{
    QByteArray text = "{";
    for (const ChatMember& member : members) {
        if (text.size() > 1)
            text += ',';
        text += chatJsonText(QString::fromLatin1(member.first)) + ':' + member.second;
    }
    return text + '}';
}

QByteArray chatArray(std::initializer_list<QByteArray> items)
{
    QByteArray text = "[";
    for (const QByteArray& item : items) {
        if (text.size() > 1)
            text += ',';
        text += item;
    }
    return text + ']';
}

QByteArray chatStringField(const QString& description)
{
    return chatObject({{"type", chatJsonText(QStringLiteral("string"))}, {"description", chatJsonText(description)}});
}

QByteArray chatArrayField(const QByteArray& items, const QString& description)
{
    return chatObject({{"type", chatJsonText(QStringLiteral("array"))},
                       {"items", items},
                       {"description", chatJsonText(description)}});
}

QByteArray chatSchemaObject(std::initializer_list<ChatMember> properties)
{
    QByteArray required = "[";
    for (const ChatMember& property : properties) {
        if (required.size() > 1)
            required += ',';
        required += chatJsonText(QString::fromLatin1(property.first));
    }
    required += ']';
    return chatObject({{"type", chatJsonText(QStringLiteral("object"))},
                       {"properties", chatObject(properties)},
                       {"required", required},
                       {"additionalProperties", "false"}});
}

QByteArray chatMessage(const char* role, const QString& content)
{
    return chatObject({{"role", chatJsonText(QString::fromLatin1(role))}, {"content", chatJsonText(content)}});
}

// The records of an answer as the checked reader reads them.
struct CoachNextStepRecord {
    MeetingCoachNextStepDraft step;
    static CoachNextStepRecord read(const VeskJsonReader& reader)
    {
        return {{reader.string("owner"), reader.string("task"), reader.string("priority")}};
    }
};

struct CoachDraftRecord {
    MeetingCoachDraft draft;
    static CoachDraftRecord read(const VeskJsonReader& reader)
    {
        CoachDraftRecord record;
        record.draft.summary = reader.string("summary");
        record.draft.keyTakeaways = reader.stringList("keyTakeaways");
        for (const CoachNextStepRecord& step : reader.list<CoachNextStepRecord>("nextSteps"))
            record.draft.nextSteps.append(step.step);
        record.draft.coachingTip = reader.string("coachingTip");
        return record;
    }
};

struct ChatMessageRecord {
    std::optional<QString> content;
    std::optional<QString> refusal;
    static ChatMessageRecord read(const VeskJsonReader& reader)
    {
        return {reader.optionalString("content"), reader.optionalString("refusal")};
    }
};

struct ChatChoiceRecord {
    ChatMessageRecord message;
    std::optional<QString> finishReason;
    static ChatChoiceRecord read(const VeskJsonReader& reader)
    {
        return {reader.record<ChatMessageRecord>("message"), reader.optionalString("finish_reason")};
    }
};

struct ChatAnswerRecord {
    QList<ChatChoiceRecord> choices;
    static ChatAnswerRecord read(const VeskJsonReader& reader) { return {reader.list<ChatChoiceRecord>("choices")}; }
};

struct ChatListedModelRecord {
    QString id;
    static ChatListedModelRecord read(const VeskJsonReader& reader) { return {reader.string("id")}; }
};

struct ChatModelListRecord {
    QList<ChatListedModelRecord> data;
    static ChatModelListRecord read(const VeskJsonReader& reader)
    {
        // A list without models may say so with null, but only a body that calls itself a list is taken as one.
        if (reader.isAbsentOrNull("data") && reader.optionalString("object") == QStringLiteral("list"))
            return {};
        return {reader.list<ChatListedModelRecord>("data")};
    }
};

// Where the answer left the structure, in the model's own field names.
QString chatNotTheStructure(const VeskDecodingError& error)
{
    const QString field = error.codingPath().isEmpty() ? QStringLiteral("the answer") : error.codingPath();
    QString detail;
    switch (error.kind()) {
    case VeskDecodingError::Kind::invalidJSON:
        detail = QStringLiteral("it is not JSON");
        break;
    case VeskDecodingError::Kind::missingValue:
        detail = field + QStringLiteral(" is missing");
        break;
    case VeskDecodingError::Kind::nullValue:
        detail = field + QStringLiteral(" is null");
        break;
    case VeskDecodingError::Kind::wrongType:
        detail = field + QStringLiteral(" is of another type");
        break;
    }
    return QStringLiteral("The model's answer is not the review's structure: ") + detail + QLatin1Char('.');
}

}  // namespace

QByteArray draftSchema()
{
    const QByteArray nextStep = chatSchemaObject({
        {"owner", chatStringField(MeetingCoachDraft::ownerGuide)},
        {"task", chatStringField(MeetingCoachDraft::taskGuide)},
        {"priority", chatStringField(MeetingCoachDraft::priorityGuide)},
    });
    return chatSchemaObject({
        {"summary", chatStringField(MeetingCoachDraft::summaryGuide)},
        {"keyTakeaways", chatArrayField(chatObject({{"type", chatJsonText(QStringLiteral("string"))}}),
                                    MeetingCoachDraft::keyTakeawaysGuide)},
        {"nextSteps", chatArrayField(nextStep, MeetingCoachDraft::nextStepsGuide)},
        {"coachingTip", chatStringField(MeetingCoachDraft::coachingTipGuide)},
    });
}

QByteArray requestBody(const QString& model, const QString& instructions, const QString& prompt)
{
    const QByteArray format = chatObject({
        {"type", chatJsonText(QStringLiteral("json_schema"))},
        {"json_schema", chatObject({{"name", chatJsonText(QString::fromLatin1(schemaName))},
                                    {"strict", "true"},
                                    {"schema", draftSchema()}})},
    });
    return chatObject({
        {"model", chatJsonText(model)},
        {"messages", chatArray({chatMessage("system", instructions), chatMessage("user", prompt)})},
        {"response_format", format},
        {"max_tokens", QByteArray::number(maxAnswerTokens)},
        {"stream", "false"},
    });
}

Decoded draftFromAnswer(const QByteArray& body)
{
    try {
        const ChatAnswerRecord answer = VeskJsonReader::readBody<ChatAnswerRecord>(body);
        if (answer.choices.isEmpty())
            return {std::nullopt, QStringLiteral("The model server answered without a choice.")};
        const ChatMessageRecord& reply = answer.choices.first().message;
        if (reply.refusal && !reply.refusal->isEmpty())
            return {std::nullopt,
                    QStringLiteral("The model refused: ") + ServerText::line(*reply.refusal, serverErrorTextLength)};
        if (!reply.content)
            return {std::nullopt, QStringLiteral("The model's answer has no content.")};
        try {
            return {VeskJsonReader::readBody<CoachDraftRecord>(reply.content->toUtf8()).draft, QString()};
        } catch (const VeskDecodingError&) {
            if (answer.choices.first().finishReason == QStringLiteral("length"))
                return {std::nullopt,
                        QStringLiteral("The model's answer reached its bound of %1 tokens (or the server's context) "
                                       "before the review was complete.")
                            .arg(maxAnswerTokens),
                        true};
            throw;
        }
    } catch (const VeskDecodingError& error) {
        return {std::nullopt, chatNotTheStructure(error)};
    }
}

std::optional<QStringList> modelNamesFromList(const QByteArray& body)
{
    try {
        QStringList names;
        for (const ChatListedModelRecord& model : VeskJsonReader::readBody<ChatModelListRecord>(body).data)
            names.append(model.id);
        return names;
    } catch (const VeskDecodingError&) {
        return std::nullopt;
    }
}

QString serverErrorText(const QByteArray& body)
{
    const QByteArray trimmed = body.trimmed();
    const QJsonDocument document = QJsonDocument::fromJson(trimmed);
    QString text;
    if (document.isObject()) {
        const QJsonValue error = document.object().value(QLatin1String("error"));
        text = error.isObject() ? error.toObject().value(QLatin1String("message")).toString() : error.toString();
    } else if (trimmed.startsWith('<')) {
        // An error page (a proxy's, a web server's): its title, if it has one, says what its markup does not. A
        // title holds no markup, so what stands up to its end tag, a `<` included, is its text.
        static const QRegularExpression titleStart(QStringLiteral("<title[^>]*>"),
                                                   QRegularExpression::CaseInsensitiveOption);
        const QString page = QString::fromUtf8(trimmed);
        const QRegularExpressionMatch start = titleStart.match(page);
        const qsizetype end =
            start.hasMatch() ? page.indexOf(QLatin1String("</title>"), start.capturedEnd(), Qt::CaseInsensitive) : -1;
        if (end >= 0)
            text = ServerText::decodedElementText(QStringView(page).sliced(start.capturedEnd(), end - start.capturedEnd()),
                                                  encodedTitleLength);
    } else if (!trimmed.startsWith('{') && !trimmed.startsWith('[')) {
        // Not JSON: a text body speaks for itself.
        text = QString::fromUtf8(trimmed).section(QLatin1Char('\n'), 0, 0);
    }
    return ServerText::line(text, serverErrorTextLength);
}

}  // namespace vesk::MeetingCoachChatCompletion
