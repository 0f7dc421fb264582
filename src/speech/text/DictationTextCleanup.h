#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// Repairs of recognised text: repeats the recogniser produced, tags for sounds, meeting segments that hold no
// speech, and for dictation self-corrections, leading fillers and layout given by voice. Every function is pure;
// the only shared state is the compiled patterns and constant tables, built once and only read afterwards.
//
// Lengths are counted in user-perceived characters, words are runs of non-whitespace, and a pass that rebuilds
// its text from words joins them with single blanks. A text too short for a pass comes back exactly as given.
namespace vesk::DictationTextCleanup {

// ---- Word model and the repeated-tail pass ----

// Lower-cased, punctuation trimmed from both ends, "ve"/"ive"/"i've" as "ive" and "dont" as "don't".
QString matchForm(const QString& word);
// Equal, or both non-empty with one beginning with the other and lengths at most 3 characters apart.
bool wordsMatch(const QString& a, const QString& b);
// Whether `run` matches some consecutive stretch of `words`, word by word with `wordsMatch`.
bool containsWordRun(const QStringList& words, const QStringList& run);
// Whether the match forms of `words` from `start` match `run` as given.
bool runMatchesAt(const QStringList& words, qsizetype start, const QStringList& run);
// The share (0…1) of the tail that the reference already says.
double tailCoverage(const QStringList& reference, const QStringList& tail);
bool tailRepeatsEarlierText(const QStringList& words, qsizetype start);
// Where the text begins all over again, if it does.
std::optional<qsizetype> findRepeatedTailStart(const QStringList& words);
// Cuts the text's first word off the end of words[index] when it was glued onto it.
void repairGluedWord(QStringList& words, qsizetype index, const QString& firstWord);
QString removeRepeatedTail(const QString& text);

// ---- Repeated phrases, duplicate words, near-duplicate tails ----

const QStringList& gluedFragmentWords();
// Removes the second copy of a run of words said twice in a row, longest runs first.
QString removeRepeatedPhrases(const QString& text);
// Removes a word said twice in a row (letter case ignored, punctuation counts).
QString collapseRepeatedWords(const QString& text);
// Removes the end of a text when it nearly repeats what came before it; after a removal, also a fragment of a
// common word glued onto the new last word.
QString removeNearDuplicateTail(const QString& text);
std::optional<qsizetype> bestAlignmentOffset(const QStringList& words, const QStringList& run);
std::optional<qsizetype> tailRepeatsAfterFirstWord(const QStringList& head, const QStringList& tail);
void trimGluedLastWord(QStringList& words);

// ---- Non-speech tags and the transcript noise filter ----

const QStringList& bracketTagPatterns();
const QString& parenthesizedTagPattern();
const QStringList& stockPhrasePatterns();
const QSet<QString>& noisePhrases();
const QSet<QString>& fillerOnlyWords();

// Removes sound tags, ">>" markers and stock phrases; the result is trimmed. A question or exclamation mark that
// ends the text stays.
QString stripNonSpeechAnnotations(const QString& text);
bool isNoisePhrase(const QString& text);
// A meeting segment cleaned of tags and repeats, or "" when nothing but a noise or a filler is left.
QString filterTranscriptNoise(const QString& text);

// ---- Dictation clean-up ----

const QStringList& selfCorrectionCues();
const QRegularExpression& leadingFillerPattern();
// The text to insert for one dictation; "" when nothing is left.
QString cleanUpDictatedText(const QString& text, bool cleanUp);
// The recogniser's byte tokens can decode to control characters (NUL, BEL, ESC…): typed into another application
// they act as keys, a NUL ends the string the accessibility layer carries, and a font has no glyph for them. The
// text without C0 controls (tabs and line breaks are text and stay) and DEL.
QString withoutControlCharacters(const QString& recognised);
// Keeps what follows the last self-correction cue (matched as whole words).
QString applySelfCorrections(const QString& text);

// ---- Spoken formatting and letter layout ----

const QStringList& paragraphCommands();
const QStringList& bulletCommands();
const QList<QPair<QString, int>>& numberedItemPhrases();
const QHash<QString, int>& ordinalNumbers();
const QStringList& salutationGreetings();
const QSet<QString>& salutationTitles();
const QSet<QString>& salutationStarters();
const QSet<QString>& nonNameWords();

// A letter opening found in a text: the greeting as written, the name and the range [start, end) it covers.
struct Salutation {
    QString greeting;
    QString name;
    qsizetype start = 0;
    qsizetype end = 0;
};

QString applySpokenFormatting(const QString& text);
QStringList sortedLongestFirst(const QStringList& phrases);
QString replaceSpokenCommands(const QString& text, const QStringList& phrases, const QString& replacement);
QString replaceNumberedItemPhrases(const QString& text, const QStringList& phrases);
QString numberedItemMarker(const QString& phrase);
QString formatOrdinalList(const QString& text);
QString formatLetterSalutations(const QString& text);
std::optional<Salutation> parseToSalutation(const QString& text, qsizetype position);
std::optional<Salutation> parseGreetingSalutation(const QString& text, qsizetype position);
QStringList parseSalutationName(const QString& text, qsizetype& position);
qsizetype skipInlineWhitespace(const QString& text, qsizetype position);
QString tidyLayout(const QString& text);

}  // namespace vesk::DictationTextCleanup
