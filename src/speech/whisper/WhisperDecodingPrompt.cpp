#include "speech/whisper/WhisperDecodingPrompt.h"

#include <algorithm>

namespace vesk {

namespace {

QList<int> lastTextTokens(const QList<int>& tokens, int endOfText, int keep)
{
    QList<int> text;
    for (int token : tokens) {
        if (token >= 0 && token < endOfText)
            text.append(token);
    }
    if (text.size() > keep)
        text = text.mid(text.size() - keep);
    return text;
}

}  // namespace

WhisperDecodingPrompt WhisperDecodingPrompt::build(const RecognitionOptions& options, const WhisperSpecialTokens& specials,
                                                   std::optional<int> languageToken, int textContext)
{
    const int keep = std::max(0, textContext / 2 - 1);
    WhisperDecodingPrompt prompt;
    const QList<int> previous = lastTextTokens(options.promptTokens, specials.endOfText, keep);
    if (!previous.isEmpty()) {
        prompt.tokens.append(specials.startOfPrevious);
        prompt.tokens.append(previous);
    }
    prompt.startOfTranscriptIndex = static_cast<int>(prompt.tokens.size());
    prompt.tokens.append(specials.startOfTranscript);
    if (languageToken) {
        prompt.tokens.append(*languageToken);
        prompt.tokens.append(options.task == RecognitionTask::translate ? specials.translate : specials.transcribe);
    }
    prompt.tokens.append(specials.noTimestamps);
    prompt.tokens.append(lastTextTokens(options.prefixTokens, specials.endOfText, keep));
    prompt.sampleLimit = std::clamp(options.sampleLength, 0, std::max(0, textContext - static_cast<int>(prompt.tokens.size())));
    return prompt;
}

}  // namespace vesk
