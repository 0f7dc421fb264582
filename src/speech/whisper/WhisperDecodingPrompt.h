#pragma once

#include "platform/SpeechRecognizer.h"
#include "speech/whisper/WhisperTokenizer.h"

#include <QList>
#include <optional>

namespace vesk {

// The token sequence the decoder starts from, and how many tokens it may add.
struct WhisperDecodingPrompt {
    QList<int> tokens;
    int startOfTranscriptIndex = 0;  // where "<|startoftranscript|>" sits (its logits give the no-speech probability)
    int sampleLimit = 0;

    // [<|startofprev|>, prompt…] when there are prompt tokens, then <|startoftranscript|>, the language and task
    // tokens for a multilingual model, <|notimestamps|>, and the prefix tokens. Prompt and prefix keep only text
    // tokens (below <|endoftext|>), so a caller's list can never smuggle in a control token, and each keeps at most
    // its last textContext / 2 − 1 tokens; the sample limit is the options' sample length, cut to what the text
    // context leaves.
    static WhisperDecodingPrompt build(const RecognitionOptions& options, const WhisperSpecialTokens& specials,
                                       std::optional<int> languageToken, int textContext);
};

}  // namespace vesk
