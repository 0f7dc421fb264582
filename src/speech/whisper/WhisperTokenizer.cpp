#include "speech/whisper/WhisperTokenizer.h"

#include "core/JsonInteger.h"
#include "speech/whisper/WhisperCheckpointFiles.h"
#include "speech/whisper/WhisperError.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <array>
#include <limits>

namespace vesk {

namespace {

// GPT-2's word pattern: contractions, letters, digits, other symbols (each with one optional leading blank), and
// runs of white space.
constexpr auto wordPattern = R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

// Every byte gets a printable character: the printable Latin-1 bytes stand for themselves, the rest take the code
// points from 256 upwards in byte order.
struct ByteAlphabet {
    std::array<QChar, 256> byteToChar;
    QHash<QChar, quint8> charToByte;

    ByteAlphabet()
    {
        const auto printable = [](int b) { return (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255); };
        int next = 256;
        for (int b = 0; b < 256; ++b) {
            const QChar c = printable(b) ? QChar(b) : QChar(next++);
            byteToChar[b] = c;
            charToByte.insert(c, static_cast<quint8>(b));
        }
    }
};

const ByteAlphabet& alphabet()
{
    static const ByteAlphabet instance;
    return instance;
}

// A token id as written in a tokenizer file: a whole number; none for anything else.
std::optional<int> tokenId(const QJsonValue& value)
{
    const auto id = jsonInteger(value, 0, std::numeric_limits<int>::max());
    return id ? std::optional<int>(static_cast<int>(*id)) : std::nullopt;
}

// The ids of the text tokens, each within the model's vocabulary: an id the model cannot produce is a broken file.
QHash<QString, int> idsFromObject(const QJsonObject& object, int vocabularySize, const QString& path)
{
    QHash<QString, int> ids;
    ids.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<int> id = tokenId(it.value());
        if (!id || *id >= vocabularySize)
            throw WhisperModelError(QStringLiteral("The tokenizer file %1 gives no valid id for %2.").arg(path, it.key()));
        ids.insert(it.key(), *id);
    }
    return ids;
}

// Special tokens beyond the model's vocabulary are left out: the model can neither produce nor take them (some
// published tokenizers list timestamps the model has no rows for). A malformed id is still an error.
void addSpecial(QHash<QString, int>& specials, const QString& spelling, const QJsonValue& value, int vocabularySize,
                const QString& path)
{
    const std::optional<int> id = tokenId(value);
    if (!id)
        throw WhisperModelError(QStringLiteral("The tokenizer file %1 gives no valid id for %2.").arg(path, spelling));
    if (*id < vocabularySize)
        specials.insert(spelling, *id);
}

QList<QPair<QString, QString>> mergesFromText(const QByteArray& text, const QString& path)
{
    QList<QPair<QString, QString>> merges;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("#version")))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() != 2)
            throw WhisperModelError(QStringLiteral("The tokenizer file %1 has a malformed merge: %2").arg(path, line));
        merges.append({parts[0], parts[1]});
    }
    return merges;
}

std::unique_ptr<WhisperTokenizer> loadSplitFiles(const QDir& folder, int vocabularySize)
{
    const QString vocabularyPath = folder.filePath(QLatin1String(WhisperCheckpointFiles::vocabularyFile));
    const QString mergesPath = folder.filePath(QLatin1String(WhisperCheckpointFiles::mergesFile));
    const QString addedPath = folder.filePath(QLatin1String(WhisperCheckpointFiles::addedTokensFile));
    QHash<QString, int> vocabulary =
        idsFromObject(WhisperCheckpointFiles::readJsonObject(vocabularyPath), vocabularySize, vocabularyPath);
    const auto merges = mergesFromText(WhisperCheckpointFiles::readFile(mergesPath), mergesPath);
    QHash<QString, int> specials;
    if (QFileInfo::exists(addedPath)) {
        const QJsonObject added = WhisperCheckpointFiles::readJsonObject(addedPath);
        for (auto it = added.begin(); it != added.end(); ++it)
            addSpecial(specials, it.key(), it.value(), vocabularySize, addedPath);
    }
    // The English-only vocabularies carry "<|endoftext|>" in the vocabulary itself.
    for (auto it = vocabulary.begin(); it != vocabulary.end(); ++it) {
        if (it.key().startsWith(QLatin1String("<|")) && it.key().endsWith(QLatin1String("|>")))
            specials.insert(it.key(), it.value());
    }
    return std::make_unique<WhisperTokenizer>(std::move(vocabulary), merges, std::move(specials));
}

std::unique_ptr<WhisperTokenizer> loadCombinedFile(const QString& path, int vocabularySize)
{
    const QJsonObject root = WhisperCheckpointFiles::readJsonObject(path);
    const QJsonObject model = root.value(QLatin1String("model")).toObject();
    if (!model.value(QLatin1String("vocab")).isObject() || !model.value(QLatin1String("merges")).isArray())
        throw WhisperModelError(QStringLiteral("The tokenizer file %1 holds no BPE vocabulary and merges.").arg(path));
    QHash<QString, int> vocabulary = idsFromObject(model.value(QLatin1String("vocab")).toObject(), vocabularySize, path);
    QList<QPair<QString, QString>> merges;
    for (const QJsonValue& merge : model.value(QLatin1String("merges")).toArray()) {
        // Older files spell a merge as "a b", newer ones as ["a", "b"].
        if (merge.isArray() && merge.toArray().size() == 2) {
            merges.append({merge.toArray().at(0).toString(), merge.toArray().at(1).toString()});
            continue;
        }
        const QStringList parts = merge.toString().split(QLatin1Char(' '));
        if (parts.size() != 2)
            throw WhisperModelError(QStringLiteral("The tokenizer file %1 has a malformed merge.").arg(path));
        merges.append({parts[0], parts[1]});
    }
    QHash<QString, int> specials;
    for (const QJsonValue& added : root.value(QLatin1String("added_tokens")).toArray()) {
        const QJsonObject token = added.toObject();
        addSpecial(specials, token.value(QLatin1String("content")).toString(), token.value(QLatin1String("id")),
                   vocabularySize, path);
    }
    return std::make_unique<WhisperTokenizer>(std::move(vocabulary), merges, std::move(specials));
}

}  // namespace

WhisperTokenizer::WhisperTokenizer(QHash<QString, int> vocabulary, const QList<QPair<QString, QString>>& merges,
                                   QHash<QString, int> specialTokens)
    : m_vocabulary(std::move(vocabulary)), m_specialTokens(std::move(specialTokens)),
      m_wordPattern(QString::fromLatin1(wordPattern), QRegularExpression::UseUnicodePropertiesOption)
{
    // Compiled now, so that encoding from several threads at once only ever reads the pattern.
    m_wordPattern.optimize();
    m_mergeRanks.reserve(merges.size());
    for (int rank = 0; rank < merges.size(); ++rank)
        m_mergeRanks.insert(merges[rank], rank);
    int largest = -1;
    for (int id : std::as_const(m_vocabulary))
        largest = std::max(largest, id);
    for (int id : std::as_const(m_specialTokens))
        largest = std::max(largest, id);
    m_idToText.resize(static_cast<std::size_t>(largest + 1));
    for (auto it = m_vocabulary.cbegin(); it != m_vocabulary.cend(); ++it)
        m_idToText[it.value()] = it.key();
    for (auto it = m_specialTokens.cbegin(); it != m_specialTokens.cend(); ++it) {
        m_idToText[it.value()] = it.key();
        m_specialIds.insert(it.value());
    }
}

std::unique_ptr<WhisperTokenizer> WhisperTokenizer::load(const QString& folder, int vocabularySize)
{
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(QLatin1String(WhisperCheckpointFiles::vocabularyFile)))
        || !QFileInfo::exists(dir.filePath(QLatin1String(WhisperCheckpointFiles::tokenizerFile))))
        return loadSplitFiles(dir, vocabularySize);
    return loadCombinedFile(dir.filePath(QLatin1String(WhisperCheckpointFiles::tokenizerFile)), vocabularySize);
}

QList<QString> WhisperTokenizer::bytePairMerge(const QString& word) const
{
    QList<QString> symbols;
    symbols.reserve(word.size());
    for (QChar c : word)
        symbols.append(QString(c));
    while (symbols.size() > 1) {
        int bestRank = std::numeric_limits<int>::max();
        int bestAt = -1;
        for (int i = 0; i + 1 < symbols.size(); ++i) {
            const auto rank = m_mergeRanks.constFind({symbols[i], symbols[i + 1]});
            if (rank != m_mergeRanks.constEnd() && *rank < bestRank) {
                bestRank = *rank;
                bestAt = i;
            }
        }
        if (bestAt < 0)
            break;
        const QString left = symbols[bestAt];
        const QString right = symbols[bestAt + 1];
        QList<QString> merged;
        merged.reserve(symbols.size());
        for (int i = 0; i < symbols.size(); ++i) {
            if (i + 1 < symbols.size() && symbols[i] == left && symbols[i + 1] == right) {
                merged.append(left + right);
                ++i;
            } else {
                merged.append(symbols[i]);
            }
        }
        symbols = std::move(merged);
    }
    return symbols;
}

QList<int> WhisperTokenizer::encode(const QString& text) const
{
    QList<int> ids;
    const ByteAlphabet& bytes = alphabet();
    auto words = m_wordPattern.globalMatch(text);
    while (words.hasNext()) {
        const QByteArray utf8 = words.next().captured().toUtf8();
        QString mapped;
        mapped.reserve(utf8.size());
        for (char byte : utf8)
            mapped.append(bytes.byteToChar[static_cast<quint8>(byte)]);
        for (const QString& symbol : bytePairMerge(mapped)) {
            const auto id = m_vocabulary.constFind(symbol);
            if (id != m_vocabulary.constEnd())
                ids.append(*id);
        }
    }
    return ids;
}

QString WhisperTokenizer::decode(const QList<int>& tokens) const
{
    const ByteAlphabet& bytes = alphabet();
    QByteArray utf8;
    for (int id : tokens) {
        if (id < 0 || id >= size() || m_specialIds.contains(id))
            continue;
        for (QChar c : m_idToText[id]) {
            const auto byte = bytes.charToByte.constFind(c);
            if (byte != bytes.charToByte.constEnd())
                utf8.append(static_cast<char>(*byte));
            else
                utf8.append(QString(c).toUtf8());
        }
    }
    return QString::fromUtf8(utf8);
}

std::optional<int> WhisperTokenizer::specialToken(const QString& spelling) const
{
    const auto it = m_specialTokens.constFind(spelling);
    if (it == m_specialTokens.constEnd())
        return std::nullopt;
    return *it;
}

WhisperSpecialTokens WhisperSpecialTokens::find(const WhisperTokenizer& tokenizer, int vocabularySize, const QString& source)
{
    const auto required = [&](std::initializer_list<const char*> spellings) {
        for (const char* spelling : spellings) {
            if (const auto id = tokenizer.specialToken(QLatin1String(spelling))) {
                if (*id >= vocabularySize)
                    throw WhisperModelError(QStringLiteral("The tokenizer in %1 gives %2 an id outside the model's vocabulary.")
                                                .arg(source, QLatin1String(spelling)));
                return *id;
            }
        }
        throw WhisperModelError(QStringLiteral("The tokenizer in %1 lacks the token %2.").arg(source, QLatin1String(*spellings.begin())));
    };
    WhisperSpecialTokens t;
    t.endOfText = required({"<|endoftext|>"});
    t.startOfTranscript = required({"<|startoftranscript|>"});
    t.translate = required({"<|translate|>"});
    t.transcribe = required({"<|transcribe|>"});
    t.startOfLanguageModel = required({"<|startoflm|>"});
    t.startOfPrevious = required({"<|startofprev|>"});
    t.noSpeech = required({"<|nospeech|>", "<|nocaptions|>"});
    t.noTimestamps = required({"<|notimestamps|>"});
    if (const auto first = tokenizer.specialToken(QStringLiteral("<|0.00|>")); first && *first < vocabularySize)
        t.firstTimestamp = *first;
    return t;
}

}  // namespace vesk
