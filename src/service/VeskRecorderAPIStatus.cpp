// The pure half of the client: from a status and a body to the error the user sees.
#include "service/VeskRecorderAPI.h"

#include "core/TextShortening.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace vesk {

namespace {

// How many user-perceived characters of a server message are shown before it is cut.
constexpr qsizetype maxServerMessageLength = 200;

const QString infrastructureTimeoutMessage =
    QStringLiteral("Server timeout — Vesk may be having infrastructure issues.");

// The body of a 429 answer; only its usage is used, the message comes from `serverMessage` like any other.
struct UsageLimitBody {
    std::optional<VeskUsageSummary> usage;
    std::optional<QString> error;

    static UsageLimitBody read(const VeskJsonReader& json)
    {
        return {json.optionalRecord<VeskUsageSummary>("usage"), json.optionalString("error")};
    }
};

std::optional<VeskUsageSummary> usageFromBody(const QByteArray& body)
{
    try {
        return VeskJsonReader::readBody<UsageLimitBody>(body).usage;
    } catch (const VeskDecodingError&) {
        return std::nullopt;
    }
}

// The server's message when there is one (even an empty one), else the fixed sentence.
QString messageOr(const QByteArray& body, const char* fallback)
{
    return VeskRecorderAPI::serverMessage(body).value_or(QString::fromUtf8(fallback));
}

std::optional<QString> decodeUtf8(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool looksLikeHtml(const QString& text)
{
    return text.startsWith(QLatin1StringView("<!")) || text.startsWith(QLatin1StringView("<html")) ||
           text.contains(QLatin1StringView("<!DOCTYPE"));
}

}  // namespace

void VeskRecorderAPI::checkStatus(const VeskHTTPResponse& response, const QByteArray& body)
{
    const int status = response.statusCode;
    if (status >= 200 && status <= 299)
        return;
    switch (status) {
    case 400:
        throw VeskRecorderError::validation(messageOr(body, "Request validation failed."));
    case 401: {
        const QString message = messageOr(body, "Unauthorized");
        if (message.toLower() == QLatin1StringView("unauthorized"))
            throw VeskRecorderError::unauthorized();
        throw VeskRecorderError::unauthorizedDetail(message);
    }
    case 402:
        throw VeskRecorderError::validation(messageOr(body, "Videos plan limit reached."));
    case 404:
        throw VeskRecorderError::server(
            404, QStringLiteral("Recorder API not found on this server. Deploy the latest Vesk web app (usage, "
                                "workspaces, transcribe-session routes) or check your API base URL in Settings."));
    case 429:
        throw VeskRecorderError::usageLimit(usageFromBody(body), messageOr(body, "Monthly recording limit reached."));
    case 502:
    case 504:
        throw VeskRecorderError::serverUnavailable(status);
    case 503:
        throw VeskRecorderError::notConfigured(messageOr(body, "Transcription not configured on server."));
    default:
        throw VeskRecorderError::server(status, messageOr(body, "Unexpected response from Vesk."));
    }
}

std::optional<QString> VeskRecorderAPI::serverMessage(const QByteArray& body)
{
    if (body.isEmpty())
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject object = document.object();
        for (const char* key : {"error", "message"}) {
            const QJsonValue value = object.value(QLatin1StringView(key));
            if (value.isString())
                return cleanServerMessage(value.toString());
        }
    }
    const std::optional<QString> text = decodeUtf8(body);
    if (!text)
        return std::nullopt;
    const QString trimmedText = text->trimmed();
    if (trimmedText.isEmpty() || looksLikeHtml(trimmedText))
        return std::nullopt;
    return cleanServerMessage(trimmedText);
}

QString VeskRecorderAPI::cleanServerMessage(const QString& text)
{
    const QString trimmedText = text.trimmed();
    const QString lower = trimmedText.toLower();
    for (const char* marker : {"function_invocation_timeout", "deployment", "task timed out"}) {
        if (lower.contains(QLatin1StringView(marker)))
            return infrastructureTimeoutMessage;
    }
    return TextShortening::shortened(trimmedText, maxServerMessageLength, maxServerMessageLength);
}

}  // namespace vesk
