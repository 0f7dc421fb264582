#include "companion/MeetingCoachChatCompletion.h"

#include "companion/ServerText.h"
#include "service/VeskJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <algorithm>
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

// One streamed chunk: its choices carry a `delta` (the next piece of the message) in place of the message.
struct ChatChunkChoiceRecord {
    ChatMessageRecord delta;
    std::optional<QString> finishReason;
    static ChatChunkChoiceRecord read(const VeskJsonReader& reader)
    {
        return {reader.optionalRecord<ChatMessageRecord>("delta").value_or(ChatMessageRecord{}),
                reader.optionalString("finish_reason")};
    }
};

struct ChatChunkRecord {
    QList<ChatChunkChoiceRecord> choices;  // none in a chunk that reports usage only
    static ChatChunkRecord read(const VeskJsonReader& reader)
    {
        if (reader.isAbsentOrNull("choices"))
            return {};
        return {reader.list<ChatChunkChoiceRecord>("choices")};
    }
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
        {"stream", "true"},
    });
}

namespace {

using ModelNotUsed = MeetingCoachRecap::ModelNotUsed;

const QByteArray kStreamEnd = "[DONE]";
const QByteArray kDataField = "data";
const QByteArray kEventField = "event";
// llama-server writes an error in a stream as a field of this name; others send it as an event of this type.
const QByteArray kErrorField = "error";
// The format's fields, one of which a stream's first line holds.
const QList<QByteArray> kStreamFields{kDataField, kEventField, "id", "retry"};
// What ends a line of an event stream: CR LF, LF or CR.
constexpr const char* kLineEnds = "\r\n";

Decoded notAReview(const QString& failure)
{
    return {std::nullopt, failure, ModelNotUsed::notAReview};
}

// The message the model wrote, whole or put together from a stream's pieces.
Decoded draftFromMessage(const ChatMessageRecord& reply, const std::optional<QString>& finishReason)
{
    if (reply.refusal && !reply.refusal->isEmpty())
        return notAReview(QStringLiteral("The model refused: ")
                          + ServerText::line(*reply.refusal, serverErrorTextLength));
    if (!reply.content)
        return notAReview(QStringLiteral("The model's answer has no content."));
    try {
        return {VeskJsonReader::readBody<CoachDraftRecord>(reply.content->toUtf8()).draft, QString()};
    } catch (const VeskDecodingError& error) {
        if (finishReason == QStringLiteral("length"))
            return {std::nullopt,
                    QStringLiteral("The model's answer reached its bound of %1 tokens (or the server's context) "
                                   "before the review was complete.")
                        .arg(maxAnswerTokens),
                    ModelNotUsed::reachedBound};
        return notAReview(chatNotTheStructure(error));
    }
}

Decoded draftFromWholeAnswer(const QByteArray& body)
{
    try {
        const ChatAnswerRecord answer = VeskJsonReader::readBody<ChatAnswerRecord>(body);
        if (answer.choices.isEmpty())
            return notAReview(QStringLiteral("The model server answered without a choice."));
        return draftFromMessage(answer.choices.first().message, answer.choices.first().finishReason);
    } catch (const VeskDecodingError& error) {
        return notAReview(chatNotTheStructure(error));
    }
}

// The server's words in an error answer that is not a stream: the JSON error's message, an error page's title or a
// text body's first line.
QString ownWords(const QByteArray& body)
{
    const QByteArray trimmed = body.trimmed();
    const QJsonDocument document = QJsonDocument::fromJson(trimmed);
    QString text;
    if (document.isObject()) {
        const QJsonObject answer = document.object();
        const QJsonValue error = answer.value(QLatin1String("error"));
        text = error.isObject() ? error.toObject().value(QLatin1String("message")).toString() : error.toString();
        // vLLM's error answer is the error itself.
        if (error.isUndefined() && answer.value(QLatin1String("object")).toString() == QLatin1String("error"))
            text = answer.value(QLatin1String("message")).toString();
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

// Whether a chunk's `error` member reports one. The format's readers take a member that says nothing (null, false,
// an empty string or object) as absent, and so may a server that sends the member in every chunk.
bool reportsAnError(const QJsonValue& error)
{
    switch (error.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return false;
    case QJsonValue::Bool:
        return error.toBool();
    case QJsonValue::String:
        return !error.toString().isEmpty();
    case QJsonValue::Object:
        return !error.toObject().isEmpty();
    default:
        return true;
    }
}

// The server's own words in an error a stream reports. llama-server's error event carries the error object itself,
// vLLM's error chunk is one ({"object":"error","message":…}); others wrap it as an error answer does.
QString streamErrorText(const QByteArray& payload)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    const bool bare = document.isObject() && !reportsAnError(document.object().value(QLatin1String("error")));
    return ownWords(bare ? QJsonDocument(QJsonObject{{QLatin1String("error"), document.object()}})
                                      .toJson(QJsonDocument::Compact)
                                : payload);
}

Decoded streamError(const QByteArray& payload)
{
    QString sentence = QStringLiteral("The model server reported an error in the middle of its answer");
    if (const QString own = streamErrorText(payload); !own.isEmpty())
        sentence += QStringLiteral(": ") + own;
    return {std::nullopt, ServerText::sentence(sentence), ModelNotUsed::serverError};
}

// One event of the stream: its data lines joined, and whether it names itself an error.
struct StreamEvent {
    QByteArray data;
    bool hasData = false;
    bool isError = false;
};

// Whether an event reports an error: by its type or field, or as a chunk that is an error rather than a piece.
bool isErrorEvent(const StreamEvent& event)
{
    if (event.isError)
        return true;
    const QJsonDocument chunk = QJsonDocument::fromJson(event.data);
    return chunk.isObject()
           && (reportsAnError(chunk.object().value(QLatin1String("error")))
               || chunk.object().value(QLatin1String("object")).toString() == QLatin1String("error"));
}

// The body without the byte-order mark that may lead it; the event-stream format ignores one, JSON allows none.
QByteArray withoutByteOrderMark(const QByteArray& body)
{
    static const QByteArray byteOrderMark = "\xEF\xBB\xBF";
    return body.startsWith(byteOrderMark) ? body.sliced(byteOrderMark.size()) : body;
}

// Splits an event stream into its events, as the event-stream format reads: lines ended by CR LF, LF or CR alone;
// fields `name: value` one a line; a blank line ending each event; lines beginning with a colon comments; `id` and
// `retry` (for a client that reconnects, which this one does not) and unknown fields ignored. A stream that stops
// inside an event has not sent that event.
QList<StreamEvent> streamEvents(const QByteArray& body)
{
    QList<StreamEvent> events;
    StreamEvent event;
    const std::string_view text(body.constData(), static_cast<size_t>(body.size()));
    for (size_t at = 0;;) {
        const size_t end = text.find_first_of(kLineEnds, at);
        if (end == std::string_view::npos)
            break;  // what follows the last line end is a line cut short
        const QByteArray line = body.sliced(qsizetype(at), qsizetype(end - at));
        at = end + 1;
        if (text[end] == '\r' && at < text.size() && text[at] == '\n')
            ++at;
        if (line.isEmpty()) {
            if (event.hasData)
                events.append(event);
            event = {};
            continue;
        }
        if (line.startsWith(':'))
            continue;
        const qsizetype colon = line.indexOf(':');
        const QByteArray field = colon < 0 ? line : line.left(colon);
        QByteArray value = colon < 0 ? QByteArray() : line.sliced(colon + 1);
        if (value.startsWith(' '))
            value.remove(0, 1);
        if (field == kEventField) {
            event.isError = value == kErrorField;
        } else if (field == kDataField || field == kErrorField) {
            event.data += (event.hasData ? QByteArray("\n") : QByteArray()) + value;
            event.hasData = true;
            event.isError = event.isError || field == kErrorField;
        }
    }
    return events;
}

// Whether a body (without its byte-order mark) is an event stream: its first line, after any blank ones, is a
// comment or one of the format's fields, or llama-server's `error` with its JSON (a line of text may begin "error:").
bool isEventStream(const QByteArray& body)
{
    const std::string_view text(body.constData(), static_cast<size_t>(body.size()));
    const size_t start = text.find_first_not_of(kLineEnds);
    if (start == std::string_view::npos)
        return false;
    const std::string_view line = text.substr(start, text.find_first_of(kLineEnds, start) - start);
    if (line.starts_with(':'))
        return true;
    const size_t colon = line.find(':');
    const QByteArrayView field(line.substr(0, colon));
    if (field == kErrorField)
        return colon != std::string_view::npos && QByteArrayView(line.substr(colon + 1)).trimmed().startsWith('{');
    return std::ranges::any_of(kStreamFields, [&](const QByteArray& known) { return field == known; });
}

Decoded draftFromStream(const QByteArray& body)
{
    ChatMessageRecord message;
    std::optional<QString> finishReason;
    bool ended = false;
    for (const StreamEvent& event : streamEvents(body)) {
        if (isErrorEvent(event))
            return streamError(event.data);
        if (event.data.trimmed() == kStreamEnd) {
            ended = true;
            break;
        }
        try {
            const ChatChunkRecord record = VeskJsonReader::readBody<ChatChunkRecord>(event.data);
            if (record.choices.isEmpty())
                continue;
            const ChatChunkChoiceRecord& choice = record.choices.first();
            if (choice.delta.content)
                message.content = message.content.value_or(QString()) + *choice.delta.content;
            if (choice.delta.refusal)
                message.refusal = message.refusal.value_or(QString()) + *choice.delta.refusal;
            if (choice.finishReason)
                finishReason = choice.finishReason;
        } catch (const VeskDecodingError& error) {
            return notAReview(chatNotTheStructure(error));
        }
    }
    // Without its end mark or a finish reason the stream stopped short, whatever its pieces read as so far.
    if (!ended && !finishReason)
        return {std::nullopt, QStringLiteral("The model server's answer broke off before its end."),
                ModelNotUsed::answerCut};
    return draftFromMessage(message, finishReason);
}

// The bytes of a character beyond ASCII in UTF-8.
qsizetype utf8Bytes(char32_t c)
{
    constexpr char32_t firstOfThreeBytes = 0x800;
    constexpr char32_t firstOfFourBytes = 0x10000;
    return c < firstOfThreeBytes ? 2 : c < firstOfFourBytes ? 3 : 4;
}

}  // namespace

int estimatedTokenTenths(char32_t character)
{
    // Tenths of a token per character, by script: what the more wasteful of two common multilingual tokenizers (a
    // 32k SentencePiece and a 102k byte-level BPE vocabulary) made of whole meetings' requests, with some margin.
    constexpr int asciiTenths = 4;  // English made 3.3 characters a token, German 2.8
    constexpr int cyrillicTenths = 8;
    constexpr int greekTenths = 13;
    constexpr int hanTenths = 20;
    // Any other character beyond ASCII, a token for each byte of its UTF-8: the most a tokenizer that falls back to
    // bytes makes of it.
    constexpr int tenthsPerByte = 10;
    constexpr char32_t firstBeyondAscii = 0x80;
    if (character < firstBeyondAscii)
        return asciiTenths;
    switch (QChar::script(character)) {
    case QChar::Script_Cyrillic:
        return cyrillicTenths;
    case QChar::Script_Greek:
        return greekTenths;
    case QChar::Script_Han:
        return hanTenths;
    default:
        return tenthsPerByte * int(utf8Bytes(character));
    }
}

bool isUnspacedRunCharacter(char32_t character)
{
    return (character >= U'a' && character <= U'z') || (character >= U'A' && character <= U'Z')
           || (character >= U'0' && character <= U'9');
}

qsizetype estimatedRunTenths(qsizetype length)
{
    // Past a word's length a tokenizer finds no merges it learnt from text: a key, a hash or a figure read out
    // digit by digit comes apart a piece per character or two, and some vocabularies made a token of each
    // character of such a run. Such a run leaves no margin for what stands before it: a SentencePiece vocabulary
    // has no piece of a blank and a figure, so the blank (or the one it puts before a text) is a token of its own,
    // counted with the run.
    constexpr qsizetype longestWordLikeRun = 32;
    if (length <= longestWordLikeRun)
        return length * estimatedTokenTenths(U'a');
    return (length + 1) * tenthsPerToken;
}

qsizetype estimatedTokenTenths(const QString& text)
{
    qsizetype tenths = 0;
    qsizetype run = 0;
    for (const char32_t c : text.toUcs4()) {
        if (isUnspacedRunCharacter(c)) {
            ++run;
            continue;
        }
        tenths += estimatedRunTenths(run) + estimatedTokenTenths(c);
        run = 0;
    }
    return tenths + estimatedRunTenths(run);
}

int estimatedTokens(const QString& text)
{
    return static_cast<int>((estimatedTokenTenths(text) + tenthsPerToken - 1) / tenthsPerToken);
}

int estimatedRequestTokens(const QString& instructions, const QString& prompt)
{
    return estimatedTokens(instructions) + estimatedTokens(prompt);
}

bool isApiAnswer(const QByteArray& body)
{
    const QByteArray text = withoutByteOrderMark(body);
    return text.trimmed().startsWith('{') || isEventStream(text);
}

Decoded draftFromAnswer(const QByteArray& body)
{
    const QByteArray text = withoutByteOrderMark(body);
    // A stream is read as it came: its last event counts only with the blank line that ends it.
    if (isEventStream(text))
        return draftFromStream(text);
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith('{'))
        return draftFromWholeAnswer(trimmed);
    return {std::nullopt,
            QStringLiteral("What answers at the chosen address is not a model server: its answer is neither the "
                           "API's JSON nor a stream of its events."),
            ModelNotUsed::notAModelServer};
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
    const QByteArray withoutMark = withoutByteOrderMark(body);
    if (isEventStream(withoutMark)) {
        const QList<StreamEvent> events = streamEvents(withoutMark);
        const auto error = std::ranges::find_if(events, isErrorEvent);
        return error == events.end() ? QString() : streamErrorText(error->data);
    }
    return ownWords(withoutMark);
}

}  // namespace vesk::MeetingCoachChatCompletion
