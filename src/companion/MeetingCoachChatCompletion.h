#pragma once

#include "companion/MeetingCoachOnDeviceGenerator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The OpenAI-compatible chat-completions exchange that local model servers (Ollama, llama.cpp's llama-server)
// answer: the request for a structured review and the reading of what comes back. Pure: no network here.
namespace vesk::MeetingCoachChatCompletion {

// The name the response schema goes by.
inline constexpr auto schemaName = "Draft";

// The draft's JSON schema, properties in the order the model fills them, each with its guide as description.
QByteArray draftSchema();
// One complete (not streamed) answer for `model`: the instructions as the system message, the prompt as the
// user's, the draft's schema as the response format, and no sampling options, so the server's defaults hold.
QByteArray requestBody(const QString& model, const QString& instructions, const QString& prompt);

// What an answer says: the draft, or the description of why there is none.
struct Decoded {
    std::optional<MeetingCoachDraft> draft;
    QString failure;
};
// Reads the first choice's message: a refusal, a message without content or content that is not the schema's
// JSON is a failure.
Decoded draftFromAnswer(const QByteArray& body);

// The model names in a model list (`data[].id`); none when the body is not such a list.
std::optional<QStringList> modelNamesFromList(const QByteArray& body);

}  // namespace vesk::MeetingCoachChatCompletion
