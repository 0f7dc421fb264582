#include "activity/ActivityData.h"

#include "activity/ActivityURLDomain.h"
#include "activity/BrowserTabDetector.h"
#include "activity/OrderedJsonObject.h"
#include "service/VeskJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>

namespace vesk::ActivityData {

namespace {

const QString callKeyPrefix = QStringLiteral("call|");
const QString editorTitleJoin = QStringLiteral(" — ");

std::optional<QString> trimmed(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    QString text = value->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool presentAndNotEmpty(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

QString keyOf(const std::optional<QString>& callSessionKey, const QString& bundleID,
              const std::optional<QString>& domain)
{
    if (presentAndNotEmpty(callSessionKey))
        return callKeyPrefix + *callSessionKey;
    return bundleID + QLatin1Char('|') + (domain ? domain->toLower() : QString());
}

// Readers of the buffer document: a required key must be there with the right type; an optional key may be
// missing or null.
QString requiredString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (!value.isString())
        throw DecodeError(QStringLiteral("A buffered block has no text under \"%1\".").arg(QLatin1StringView(key)));
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw DecodeError(QStringLiteral("A buffered block holds something else than text under \"%1\".")
                              .arg(QLatin1StringView(key)));
    return value.toString();
}

QDateTime requiredDate(const QJsonObject& object, const char* key)
{
    const std::optional<QDateTime> date = parseInternetDateTime(requiredString(object, key));
    if (!date)
        throw DecodeError(QStringLiteral("A buffered block has a date of another form under \"%1\".")
                              .arg(QLatin1StringView(key)));
    return *date;
}

}  // namespace

QString internetDateTime(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, Qt::UTC);
}

bool IDEContext::hasAnyField() const
{
    return workspaceName || workspacePath || documentName || documentPath || branchName || contextLabel;
}

IDEContext IDEContext::merge(const std::optional<IDEContext>& other) const
{
    if (!other)
        return *this;
    IDEContext result = *this;
    auto lay = [](std::optional<QString>& into, const std::optional<QString>& from) {
        if (from)
            into = from;
    };
    lay(result.workspaceName, other->workspaceName);
    lay(result.workspacePath, other->workspacePath);
    lay(result.documentName, other->documentName);
    lay(result.documentPath, other->documentPath);
    lay(result.branchName, other->branchName);
    lay(result.contextLabel, other->contextLabel);
    return result;
}

QByteArray IDEContext::toJson() const
{
    OrderedJsonObject object;
    object.addOptional("workspaceName", workspaceName);
    object.addOptional("workspacePath", workspacePath);
    object.addOptional("documentName", documentName);
    object.addOptional("documentPath", documentPath);
    object.addOptional("branchName", branchName);
    object.addOptional("contextLabel", contextLabel);
    return object.toJson();
}

IDEContext IDEContext::fromJson(const QJsonObject& object)
{
    IDEContext context;
    context.workspaceName = optionalString(object, "workspaceName");
    context.workspacePath = optionalString(object, "workspacePath");
    context.documentName = optionalString(object, "documentName");
    context.documentPath = optionalString(object, "documentPath");
    context.branchName = optionalString(object, "branchName");
    context.contextLabel = optionalString(object, "contextLabel");
    return context;
}

QString Sample::mergeKey() const
{
    return keyOf(callSessionKey, bundleID, domain);
}

QString Block::mergeKey() const
{
    return keyOf(callSessionKey, bundleID, domain);
}

Block Block::fromSample(const Sample& sample, const QDateTime& endedAt)
{
    Block block;
    block.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    block.appName = sample.appName;
    block.bundleID = sample.bundleID;
    block.windowTitle = sample.windowTitle;
    block.domain = sample.domain;
    block.url = sample.url;
    block.pageTitle = sample.pageTitle;
    block.ideContext = sample.ideContext;
    block.callSessionKey = sample.callSessionKey;
    block.callLabel = sample.callLabel;
    block.startedAt = sample.capturedAt;
    block.endedAt = endedAt;
    return block;
}

Block Block::extended(const Sample& sample, std::chrono::seconds pollInterval) const
{
    Block block = *this;
    block.endedAt = sample.capturedAt.addSecs(pollInterval.count());
    block.windowTitle = sample.windowTitle;
    if (presentAndNotEmpty(sample.pageTitle))
        block.pageTitle = sample.pageTitle;
    if (presentAndNotEmpty(sample.url))
        block.url = sample.url;
    if (presentAndNotEmpty(sample.domain))
        block.domain = sample.domain;
    if (sample.ideContext && sample.ideContext->hasAnyField())
        block.ideContext = block.ideContext.value_or(IDEContext{}).merge(sample.ideContext);
    if (sample.callSessionKey)
        block.callSessionKey = sample.callSessionKey;
    if (sample.callLabel)
        block.callLabel = sample.callLabel;
    return block;
}

QByteArray Block::toJson() const
{
    OrderedJsonObject object;
    object.add("id", id);
    object.add("appName", appName);
    object.add("bundleID", bundleID);
    object.add("windowTitle", windowTitle);
    object.addOptional("domain", domain);
    object.addOptional("url", url);
    object.addOptional("pageTitle", pageTitle);
    if (ideContext)
        object.addRaw("ideContext", ideContext->toJson());
    object.addOptional("callSessionKey", callSessionKey);
    object.addOptional("callLabel", callLabel);
    object.add("startedAt", internetDateTime(startedAt));
    object.add("endedAt", internetDateTime(endedAt));
    return object.toJson();
}

Block Block::fromJson(const QJsonObject& object)
{
    Block block;
    block.id = requiredString(object, "id");
    block.appName = requiredString(object, "appName");
    block.bundleID = requiredString(object, "bundleID");
    block.windowTitle = requiredString(object, "windowTitle");
    block.domain = optionalString(object, "domain");
    block.url = optionalString(object, "url");
    block.pageTitle = optionalString(object, "pageTitle");
    const QJsonValue context = object.value(QLatin1StringView("ideContext"));
    if (context.isObject())
        block.ideContext = IDEContext::fromJson(context.toObject());
    else if (!context.isUndefined() && !context.isNull())
        throw DecodeError(QStringLiteral("A buffered block has an editor context that is not an object."));
    block.callSessionKey = optionalString(object, "callSessionKey");
    block.callLabel = optionalString(object, "callLabel");
    block.startedAt = requiredDate(object, "startedAt");
    block.endedAt = requiredDate(object, "endedAt");
    return block;
}

QByteArray BufferSnapshot::toJson() const
{
    OrderedJsonObject object;
    if (openBlock)
        object.addRaw("openBlock", openBlock->toJson());
    QList<QByteArray> blocks;
    blocks.reserve(pending.size());
    for (const Block& block : pending)
        blocks.append(block.toJson());
    object.addRaw("pending", OrderedJsonObject::array(blocks));
    object.addOptional("owner", owner);
    return object.toJson();
}

BufferSnapshot BufferSnapshot::fromJson(const QByteArray& bytes)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw DecodeError(QStringLiteral("The block buffer is not a JSON object."));
    const QJsonObject root = document.object();
    BufferSnapshot snapshot;
    const QJsonValue open = root.value(QLatin1StringView("openBlock"));
    if (open.isObject())
        snapshot.openBlock = Block::fromJson(open.toObject());
    else if (!open.isUndefined() && !open.isNull())
        throw DecodeError(QStringLiteral("The open block is not an object."));
    const QJsonValue pending = root.value(QLatin1StringView("pending"));
    if (!pending.isArray())
        throw DecodeError(QStringLiteral("The block buffer has no list of pending blocks."));
    for (const QJsonValue& element : pending.toArray()) {
        if (!element.isObject())
            throw DecodeError(QStringLiteral("A pending block is not an object."));
        snapshot.pending.append(Block::fromJson(element.toObject()));
    }
    snapshot.owner = optionalString(root, "owner");
    return snapshot;
}

QByteArray UploadPayload::toJson() const
{
    OrderedJsonObject object;
    object.add("app_name", app_name);
    object.add("bundle_id", bundle_id);
    object.addOptional("domain", domain);
    object.addOptional("url", url);
    object.add("window_title", window_title);
    object.add("started_at", started_at);
    object.add("ended_at", ended_at);
    object.add("duration_seconds", duration_seconds);
    object.addOptional("workspace_name", workspace_name);
    object.addOptional("workspace_path", workspace_path);
    object.addOptional("document_name", document_name);
    object.addOptional("document_path", document_path);
    object.addOptional("branch_name", branch_name);
    object.addOptional("context_label", context_label);
    object.addOptional("call_session_key", call_session_key);
    return object.toJson();
}

namespace {

QString windowTitleOnTheWire(const Block& block, const BrowserTabDetector& tabs)
{
    if (const auto page = trimmed(block.pageTitle))
        return *page;
    if (const auto fromWindow = tabs.pageTitle(block.windowTitle, block.bundleID))
        return *fromWindow;
    if (block.ideContext) {
        const auto document = trimmed(block.ideContext->documentName);
        const auto workspace = trimmed(block.ideContext->workspaceName);
        if (document && workspace)
            return *document + editorTitleJoin + *workspace;
        if (document)
            return *document;
        if (workspace)
            return *workspace;
        if (const auto label = trimmed(block.ideContext->contextLabel))
            return *label;
    }
    return block.windowTitle;
}

qint64 wholeSecondsBetween(const QDateTime& start, const QDateTime& end)
{
    const double seconds = static_cast<double>(start.msecsTo(end)) / 1000.0;
    return std::max<qint64>(1, std::llround(seconds));
}

}  // namespace

UploadPayload UploadPayload::fromBlock(const Block& block, bool captureFullURLs, const BrowserTabDetector& tabs)
{
    UploadPayload payload;
    payload.app_name = block.appName;
    payload.bundle_id = block.bundleID;
    const auto url = trimmed(block.url);
    payload.domain = trimmed(block.domain);
    if (!payload.domain && url)
        payload.domain = ActivityURLDomain::domain(*url);
    if (captureFullURLs)
        payload.url = url;
    payload.window_title = windowTitleOnTheWire(block, tabs);
    payload.started_at = internetDateTime(block.startedAt);
    payload.ended_at = internetDateTime(block.endedAt);
    payload.duration_seconds = wholeSecondsBetween(block.startedAt, block.endedAt);
    if (block.ideContext) {
        payload.workspace_name = trimmed(block.ideContext->workspaceName);
        payload.workspace_path = trimmed(block.ideContext->workspacePath);
        payload.document_name = trimmed(block.ideContext->documentName);
        payload.document_path = trimmed(block.ideContext->documentPath);
        payload.branch_name = trimmed(block.ideContext->branchName);
    }
    // A call's label stands in for the editor's, even when it is blank.
    if (block.callLabel)
        payload.context_label = trimmed(block.callLabel);
    else if (block.ideContext)
        payload.context_label = trimmed(block.ideContext->contextLabel);
    payload.call_session_key = trimmed(block.callSessionKey);
    return payload;
}

QByteArray UploadRequest::toJson() const
{
    OrderedJsonObject object;
    object.addOptional("account_id", account_id);
    QList<QByteArray> payloads;
    payloads.reserve(blocks.size());
    for (const UploadPayload& payload : blocks)
        payloads.append(payload.toJson());
    object.addRaw("blocks", OrderedJsonObject::array(payloads));
    return object.toJson();
}

UploadResponse UploadResponse::read(const VeskJsonReader& reader)
{
    UploadResponse response;
    response.inserted = reader.optionalInteger("inserted");
    response.matched = reader.optionalInteger("matched");
    response.account_id = reader.optionalString("account_id");
    return response;
}

QString UploadResponse::summary(std::optional<qint64> inserted, std::optional<qint64> matched)
{
    QStringList parts;
    if (inserted.value_or(0) >= 1)
        parts.append(QString::number(*inserted) + QStringLiteral(" new"));
    if (matched.value_or(0) >= 1)
        parts.append(QString::number(*matched) + QStringLiteral(" matched"));
    if (parts.isEmpty())
        return QStringLiteral("Upload completed — no new blocks.");
    return QStringLiteral("Uploaded ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

}  // namespace vesk::ActivityData
