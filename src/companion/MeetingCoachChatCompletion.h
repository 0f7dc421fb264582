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
// The most tokens the model may write for one review. A complete draft (a summary, a few takeaways and owned
// steps, a tip, with the JSON around them) takes a few hundred; without a bound a model that never closes its
// JSON writes until the server's context is full, minutes on a CPU, for an answer that cannot be read. The
// prompt (instructions and excerpts: up to about 4,200 tokens for an English meeting and 5,000 for a German one with
// common multilingual tokenizers, and in any script never more than the context below leaves beside this answer by
// the estimate below, which errs high) and this answer fit a context of 8,192 tokens.
inline constexpr int maxAnswerTokens = 1024;
// The context a model server is to be given for a review: every request and its answer fit it by the estimate below.
inline constexpr int reviewContextTokens = 8192;

// One streamed answer for `model`: the instructions as the system message, the prompt as the user's, the draft's
// schema as the response format and the answer's bound. Streamed, so that a model writing on a CPU shows it is alive
// token by token rather than saying nothing for the ten minutes the whole answer takes. No sampling options are
// sent, so the server's defaults hold, and they are not always the model's own: Ollama's OpenAI endpoint then
// samples at temperature 1.0 and top-p 1.0.
QByteArray requestBody(const QString& model, const QString& instructions, const QString& prompt);

// About how many tokens a model's tokenizer makes of `text`, without one: a weight for each character by its script.
// Common tokenizers make three or four characters of English a token, fewer of German, but of a Greek line about one
// per character and of Chinese more than one: counting such text as English would undercount it several times over.
// The weights of ASCII, Cyrillic, Greek and Han are what the more wasteful of two common tokenizers made of whole
// meetings in English, German, Russian, Greek and Chinese, with a margin; any other character counts as many tokens
// as its UTF-8 has bytes, the most a tokenizer that falls back to bytes makes of it. Counted per character, so that
// one name with an accent ("José:" before each line) adds a token or two to a line, not its length. The count errs
// high rather than low, since it sets how long the server may read before it answers.
int estimatedTokens(const QString& text);
// The same estimate in tenths of a token, for one character and for a text; a token is ten of them.
inline constexpr int tenthsPerToken = 10;
int estimatedTokenTenths(char32_t character);
qsizetype estimatedTokenTenths(const QString& text);
// A run of ASCII letters and digits without a blank between them is weighed as a whole: up to the length of a long
// word as that many letters, and past it at a token a character and one more for the blank before it, since a
// tokenizer has learnt no merges for a key, a hash or a long string of figures and splits it into pieces of a
// character or two. The estimate of a text weighs its runs so; the weight of one character alone is the weight it
// has outside such a run.
bool isUnspacedRunCharacter(char32_t character);
qsizetype estimatedRunTenths(qsizetype length);
// The estimate of a whole request: its instructions and its prompt, each counted as above.
int estimatedRequestTokens(const QString& instructions, const QString& prompt);

// What an answer says: the draft, or the description of why there is none and its kind.
struct Decoded {
    std::optional<MeetingCoachDraft> draft;
    QString failure;
    MeetingCoachRecap::ModelNotUsed kind = MeetingCoachRecap::ModelNotUsed::none;
};
// Reads a whole answer or a stream of server-sent events (`data:` chunks, each with the first choice's `delta`,
// ended by `[DONE]`), as a server sends one whether or not it honours the request to stream. The stream is read as
// the event-stream format has it (a byte-order mark ignored, lines ended by CR LF, LF or CR, `id` and `retry`
// fields, an event sent only once the blank line after it has come). The streamed message is the deltas' contents
// in order, with the last `finish_reason` sent. A refusal, a message without content or content that is not the
// schema's JSON is a failure; content cut at the answer's bound says so; an error event or chunk is the server's
// failure in its own words; a stream that stops before its end was cut short; a body that is neither JSON nor events
// did not come from a model server.
Decoded draftFromAnswer(const QByteArray& body);

// Whether a body is of the kind the API answers with, errors included: a JSON object or a stream of events.
bool isApiAnswer(const QByteArray& body);

// The model names in a model list (`data[].id`); an empty list for a list without models (Ollama sends
// `"data": null` before a model is pulled); none when the body is not such a list.
std::optional<QStringList> modelNamesFromList(const QByteArray& body);

// The server's own words in an error answer: `error.message` (llama-server, Ollama's OpenAI endpoint), a plain
// `error` string (Ollama's own API), the `message` of an answer that is itself the error (vLLM's
// {"object":"error",…}), the first error a stream of events reports, an error page's title (nothing when it has
// none), else the first line of a text body; shortened, with blanks collapsed.
QString serverErrorText(const QByteArray& body);

}  // namespace vesk::MeetingCoachChatCompletion
