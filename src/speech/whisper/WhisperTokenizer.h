#pragma once

#include "platform/SpeechRecognizer.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

// The byte-level BPE tokenizer of the Whisper models: text is cut into words by the GPT-2 pattern, each word's
// UTF-8 bytes become printable stand-in characters, and the ranked merges join them into vocabulary entries.
// Special tokens ("<|endoftext|>", "<|startoftranscript|>", language, task and timestamp tokens) are only ever
// produced by the decoder's own prompt: `encode` treats their spelling in a text as plain text, and `decode`
// leaves them out.
class WhisperTokenizer : public SpeechTokenizer {
public:
    WhisperTokenizer(QHash<QString, int> vocabulary, const QList<QPair<QString, QString>>& merges,
                     QHash<QString, int> specialTokens);

    // Reads vocab.json + merges.txt (+ added_tokens.json), or else tokenizer.json, from `folder`. Ids are whole
    // numbers below the model's `vocabularySize` (from its configuration), which also bounds the memory the id
    // table takes; special tokens at or above it are left out. Throws WhisperModelError naming the file that is
    // missing or malformed.
    static std::unique_ptr<WhisperTokenizer> load(const QString& folder, int vocabularySize);

    QList<int> encode(const QString& text) const override;
    QString decode(const QList<int>& tokens) const override;

    // The id of a special token by its spelling, e.g. "<|en|>".
    std::optional<int> specialToken(const QString& spelling) const;
    bool isSpecial(int id) const { return m_specialIds.contains(id); }
    // One more than the largest id the tokenizer knows.
    int size() const { return static_cast<int>(m_idToText.size()); }

private:
    QList<QString> bytePairMerge(const QString& word) const;

    QHash<QString, int> m_vocabulary;
    QHash<QPair<QString, QString>, int> m_mergeRanks;
    QHash<QString, int> m_specialTokens;
    QSet<int> m_specialIds;
    std::vector<QString> m_idToText;
    QRegularExpression m_wordPattern;
};

// The control tokens the decoder uses, found by their spelling.
struct WhisperSpecialTokens {
    int endOfText = -1;
    int startOfTranscript = -1;
    int translate = -1;
    int transcribe = -1;
    int startOfLanguageModel = -1;
    int startOfPrevious = -1;
    int noSpeech = -1;
    int noTimestamps = -1;
    int firstTimestamp = -1;   // "<|0.00|>"; -1 when the tokenizer has no timestamp tokens

    // Throws WhisperModelError naming `source` when a required token is missing or lies outside the vocabulary.
    static WhisperSpecialTokens find(const WhisperTokenizer& tokenizer, int vocabularySize, const QString& source);
};

}  // namespace vesk
