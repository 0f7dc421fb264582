#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"


namespace vesk::DictationTextCleanup {

namespace {

constexpr int kFewestNumberedLines = 2;
constexpr int kFewestOrdinals = 2;

const QString kParagraphBreak = QStringLiteral("\n\n");
const QString kBulletLine = QStringLiteral("\n\u2022 ");
const QString kSalutationEnd = QStringLiteral(",\n\n");
const QString kSentenceEnds = QStringLiteral(".!?");

const QStringList kSpelledNumbers{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                                  QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"),
                                  QStringLiteral("seven"), QStringLiteral("eight"), QStringLiteral("nine"),
                                  QStringLiteral("ten")};

const QRegularExpression& commandPattern(const QString& phrase)
{
    // The phrase at the start or after whitespace (which the match takes along), ending at a word boundary, with
    // at most one following ".", "," or ":" and the whitespace after it.
    static const QString ending = TextUnits::withWordBoundaries(QStringLiteral("\\b[.,:]?\\s*"));
    return TextUnits::cachedExpression(
        QStringLiteral("(?i)(?:^|(?<ws>\\s+))") + QRegularExpression::escape(phrase) + ending, false);
}

// Replaces every match of each phrase's command pattern, longest phrases first, by what `replacementOf` gives.
template <typename Replacement>
QString replaceCommands(const QString& text, const QStringList& phrases, Replacement replacementOf)
{
    QString current = text;
    for (const QString& phrase : sortedLongestFirst(phrases)) {
        // A phrase that does not occur in any letter case cannot match; most texts hold few commands.
        if (!current.contains(phrase, Qt::CaseInsensitive))
            continue;
        const QRegularExpression& pattern = commandPattern(phrase);
        if (!pattern.isValid())
            continue;
        current = TextUnits::replaceAllLiterally(current, pattern, replacementOf(phrase));
    }
    return current;
}

QString keyOf(const QString& word)
{
    return TextUnits::trimPunctuation(word.toLower());
}

bool isSpaceAt(const QString& text, qsizetype position)
{
    return position < text.size() && text[position].isSpace();
}

// Reads the run of non-whitespace characters at `position` and moves past it; empty at a line break.
QString readWord(const QString& text, qsizetype& position)
{
    const qsizetype start = position;
    while (position < text.size() && !text[position].isSpace())
        ++position;
    return text.sliced(start, position - start);
}

bool beginsWithIgnoringCase(const QString& text, qsizetype position, const QString& lowerPrefix)
{
    return QStringView(text).sliced(position).startsWith(lowerPrefix, Qt::CaseInsensitive);
}

std::optional<Salutation> salutationWithName(const QString& text, qsizetype start, qsizetype greetingEnd,
                                             const QSet<QString>* excludedFirstWords)
{
    qsizetype position = skipInlineWhitespace(text, greetingEnd);
    if (position >= text.size())
        return std::nullopt;
    const QStringList name = parseSalutationName(text, position);
    if (name.isEmpty() || (excludedFirstWords && excludedFirstWords->contains(keyOf(name.front()))))
        return std::nullopt;
    return Salutation{text.sliced(start, greetingEnd - start), name.join(QLatin1Char(' ')), start,
                      skipInlineWhitespace(text, position)};
}

QString replaceEachLine(const QString& text, const std::function<QString(const QString&)>& change)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = change(line);
    return lines.join(QLatin1Char('\n'));
}

bool isInlineSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

QString trimInlineSpace(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isInlineSpace(line[begin].unicode()))
        ++begin;
    while (end > begin && isInlineSpace(line[end - 1].unicode()))
        --end;
    return line.sliced(begin, end - begin);
}

}  // namespace

const QStringList& paragraphCommands()
{
    static const QStringList commands{QStringLiteral("new paragraph"), QStringLiteral("next paragraph"),
                                      QStringLiteral("new para"), QStringLiteral("next para"),
                                      QStringLiteral("paragraph break"), QStringLiteral("start a new paragraph"),
                                      QStringLiteral("start new paragraph")};
    return commands;
}

const QStringList& bulletCommands()
{
    static const QStringList commands{QStringLiteral("new bullet point"), QStringLiteral("next bullet point"),
                                      QStringLiteral("bullet point"), QStringLiteral("new bullet"),
                                      QStringLiteral("next bullet"), QStringLiteral("dash point"),
                                      QStringLiteral("bullet list item"), QStringLiteral("bullet")};
    return commands;
}

const QList<QPair<QString, int>>& numberedItemPhrases()
{
    static const QList<QPair<QString, int>> phrases = [] {
        QList<QPair<QString, int>> list;
        const QStringList leads{QStringLiteral("number"), QStringLiteral("item")};
        for (const QString& lead : leads) {
            for (int n = 1; n <= kSpelledNumbers.size(); ++n)
                list.append({lead + u' ' + kSpelledNumbers[n - 1], n});
        }
        for (const QString& lead : leads) {
            for (int n = 1; n <= kSpelledNumbers.size(); ++n)
                list.append({lead + u' ' + QString::number(n), n});
        }
        return list;
    }();
    return phrases;
}

const QHash<QString, int>& ordinalNumbers()
{
    static const QHash<QString, int> ordinals{
        {QStringLiteral("first"), 1}, {QStringLiteral("second"), 2}, {QStringLiteral("third"), 3},
        {QStringLiteral("fourth"), 4}, {QStringLiteral("fifth"), 5}, {QStringLiteral("sixth"), 6},
        {QStringLiteral("seventh"), 7}, {QStringLiteral("eighth"), 8}, {QStringLiteral("ninth"), 9},
        {QStringLiteral("tenth"), 10},
    };
    return ordinals;
}

const QStringList& salutationGreetings()
{
    static const QStringList greetings{QStringLiteral("good morning"), QStringLiteral("good afternoon"),
                                       QStringLiteral("good evening"), QStringLiteral("hello"),
                                       QStringLiteral("hi"), QStringLiteral("hey"), QStringLiteral("dear")};
    return greetings;
}

const QSet<QString>& salutationTitles()
{
    static const QSet<QString> titles{QStringLiteral("mr"), QStringLiteral("mrs"), QStringLiteral("ms"),
                                      QStringLiteral("miss"), QStringLiteral("dr"), QStringLiteral("prof"),
                                      QStringLiteral("sir"), QStringLiteral("madam")};
    return titles;
}

const QSet<QString>& salutationStarters()
{
    static const QSet<QString> starters{
        QStringLiteral("i"), QStringLiteral("we"), QStringLiteral("thanks"), QStringLiteral("thank"),
        QStringLiteral("hope"), QStringLiteral("please"), QStringLiteral("just"), QStringLiteral("wanted"),
        QStringLiteral("writing"), QStringLiteral("reaching"), QStringLiteral("further"), QStringLiteral("as"),
        QStringLiteral("this"), QStringLiteral("it"), QStringLiteral("good"), QStringLiteral("great"),
        QStringLiteral("lovely"), QStringLiteral("sorry"), QStringLiteral("appreciate"),
        QStringLiteral("regarding"), QStringLiteral("following"), QStringLiteral("quick"), QStringLiteral("also"),
        QStringLiteral("unfortunately"), QStringLiteral("happy"),
    };
    return starters;
}

const QSet<QString>& nonNameWords()
{
    static const QSet<QString> words{
        QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("all"),
        QStringLiteral("any"), QStringLiteral("my"), QStringLiteral("our"), QStringLiteral("your"),
        QStringLiteral("his"), QStringLiteral("her"), QStringLiteral("their"), QStringLiteral("this"),
        QStringLiteral("that"), QStringLiteral("be"), QStringLiteral("get"), QStringLiteral("go"),
        QStringLiteral("make"), QStringLiteral("do"), QStringLiteral("have"), QStringLiteral("see"),
        QStringLiteral("know"), QStringLiteral("take"), QStringLiteral("come"), QStringLiteral("give"),
        QStringLiteral("find"),
    };
    return words;
}

QString applySpokenFormatting(const QString& text)
{
    static const QRegularExpression numberedLine = TextUnits::compile(QStringLiteral("^\\d+\\.\\s"), false);
    const QString withParagraphs = replaceSpokenCommands(text, paragraphCommands(), kParagraphBreak);
    const QString withBullets = replaceSpokenCommands(withParagraphs, bulletCommands(), kBulletLine);
    QStringList numberPhrases;
    for (const QPair<QString, int>& entry : numberedItemPhrases())
        numberPhrases.append(entry.first);
    const QString withNumbers = replaceNumberedItemPhrases(withBullets, numberPhrases);
    const QStringList lines = withNumbers.split(QLatin1Char('\n'));
    const auto numberedLines = std::count_if(lines.begin(), lines.end(), [](const QString& line) {
        return numberedLine.match(line).hasMatch();
    });
    // A single "number one" said in passing stays as it was said.
    const QString& chosen = numberedLines >= kFewestNumberedLines ? withNumbers : withBullets;
    return tidyLayout(formatLetterSalutations(formatOrdinalList(chosen)));
}

QStringList sortedLongestFirst(const QStringList& phrases)
{
    QList<QPair<qsizetype, QString>> measured;
    for (const QString& phrase : phrases)
        measured.append({TextUnits::characterCount(phrase), phrase});
    std::stable_sort(measured.begin(), measured.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList sorted;
    for (const auto& entry : measured)
        sorted.append(entry.second);
    return sorted;
}

QString replaceSpokenCommands(const QString& text, const QStringList& phrases, const QString& replacement)
{
    return replaceCommands(text, phrases, [&](const QString&) { return replacement; });
}

QString replaceNumberedItemPhrases(const QString& text, const QStringList& phrases)
{
    return replaceCommands(text, phrases, numberedItemMarker);
}

QString numberedItemMarker(const QString& phrase)
{
    const QString lowered = phrase.toLower();
    int number = 1;
    for (const auto& [known, value] : numberedItemPhrases()) {
        if (known == lowered) {
            number = value;
            break;
        }
    }
    return u'\n' + QString::number(number) + QStringLiteral(". ");
}

QString formatOrdinalList(const QString& text)
{
    static const QRegularExpression ordinal = TextUnits::compile(TextUnits::withWordBoundaries(QStringLiteral(
        "(?i)(?<![a-z])(first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth)\\b\\s*[.,:]?\\s+")), false);
    if (!ordinal.isValid())
        return text;
    QList<QRegularExpressionMatch> matches;
    QRegularExpressionMatchIterator it = ordinal.globalMatch(text);
    while (it.hasNext())
        matches.append(it.next());
    if (matches.size() < kFewestOrdinals)
        return text;
    QList<int> values;
    // Looked up with the same folding the case-insensitive match used ("ſecond" matches as "second").
    for (const QRegularExpressionMatch& match : matches)
        values.append(ordinalNumbers().value(match.captured(1).toCaseFolded()));
    bool rises = false;
    for (qsizetype i = 1; i < values.size() && !rises; ++i)
        rises = values[i] > values[i - 1];
    if (!rises)
        return text;
    QString result;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const QRegularExpressionMatch& match = matches[i];
        result += QStringView(text).sliced(copied, match.capturedStart() - copied);
        if (match.capturedStart() > 0)
            result += u'\n';
        result += QString::number(values[i]) + QStringLiteral(". ");
        copied = match.capturedEnd();
    }
    result += QStringView(text).sliced(copied);
    return result;
}

qsizetype skipInlineWhitespace(const QString& text, qsizetype position)
{
    while (position < text.size() && text[position] != u'\n' && text[position].isSpace())
        ++position;
    return position;
}

QStringList parseSalutationName(const QString& text, qsizetype& position)
{
    QStringList name;
    while (true) {
        position = skipInlineWhitespace(text, position);
        if (position >= text.size())
            return name;
        const qsizetype start = position;
        const QString word = readWord(text, position);
        if (!name.isEmpty() && salutationStarters().contains(keyOf(word))) {
            position = start;
            return name;
        }
        name.append(word);
        if (name.size() == 1 && salutationTitles().contains(keyOf(word)))
            continue;
        break;
    }
    if (name.size() != 1)
        return name;
    qsizetype next = skipInlineWhitespace(text, position);
    if (next >= text.size()) {
        position = next;
        return name;
    }
    const qsizetype start = next;
    const QString word = readWord(text, next);
    if (salutationStarters().contains(keyOf(word))) {
        position = start;
        return name;
    }
    name.append(word);
    position = next;
    return name;
}

std::optional<Salutation> parseToSalutation(const QString& text, qsizetype position)
{
    static const QString to = QStringLiteral("to");
    if (!beginsWithIgnoringCase(text, position, to))
        return std::nullopt;
    const qsizetype after = position + to.size();
    if (after < text.size() && !isSpaceAt(text, after))
        return std::nullopt;
    return salutationWithName(text, position, after, &nonNameWords());
}

std::optional<Salutation> parseGreetingSalutation(const QString& text, qsizetype position)
{
    static const QStringList greetings = sortedLongestFirst(salutationGreetings());
    for (const QString& greeting : greetings) {
        if (!beginsWithIgnoringCase(text, position, greeting))
            continue;
        const qsizetype after = position + greeting.size();
        if (after < text.size() && !isSpaceAt(text, after))
            return std::nullopt;
        return salutationWithName(text, position, after, nullptr);
    }
    return std::nullopt;
}

QString formatLetterSalutations(const QString& text)
{
    if (text.isEmpty())
        return text;
    struct Edit {
        qsizetype start;
        qsizetype end;
        QString replacement;
    };
    QList<Edit> edits;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype i = skipInlineWhitespace(text, position);
        if (i >= text.size())
            break;
        std::optional<Salutation> found;
        if (i == 0) {
            found = parseToSalutation(text, i);
            if (!found)
                found = parseGreetingSalutation(text, i);
        } else {
            qsizetype before = i - 1;
            while (before >= 0 && text[before].isSpace())
                --before;
            if (before >= 0 && kSentenceEnds.contains(text[before]))
                found = parseGreetingSalutation(text, i);
        }
        if (!found) {
            position = i + 1;
            continue;
        }
        if (found->end >= text.size() || text[found->end] != u'\n')
            edits.append({found->start, found->end, found->greeting + u' ' + found->name + kSalutationEnd});
        position = found->end;
    }
    QString result;
    qsizetype copied = 0;
    for (const Edit& edit : edits) {
        result += QStringView(text).sliced(copied, edit.start - copied);
        result += edit.replacement;
        copied = edit.end;
    }
    result += QStringView(text).sliced(copied);
    return result;
}

QString tidyLayout(const QString& text)
{
    static const QRegularExpression blanksAroundBreak = TextUnits::compile(QStringLiteral(" *\\n *"), false);
    static const QRegularExpression manyBreaks = TextUnits::compile(QStringLiteral("\\n{3,}"), false);
    static const QRegularExpression bulletWithoutBlank = TextUnits::compile(QStringLiteral("\u2022(?=\\S)"), false);
    static const QRegularExpression numberWithoutBlank =
        TextUnits::compile(QStringLiteral("(?m)^(\\d+)\\.(?=\\S)"), false);
    static const QRegularExpression whitespaceRun = TextUnits::compile(QStringLiteral("\\s{2,}"), false);
    QString t = TextUnits::replaceAllLiterally(text, blanksAroundBreak, QStringLiteral("\n"));
    t = TextUnits::replaceAllLiterally(t, manyBreaks, kParagraphBreak);
    t = TextUnits::replaceAllLiterally(t, bulletWithoutBlank, QStringLiteral("\u2022 "));
    t.replace(numberWithoutBlank, QStringLiteral("\\1. "));
    t = replaceEachLine(t, [](const QString& line) {
        return trimInlineSpace(TextUnits::replaceAllLiterally(line, whitespaceRun, QStringLiteral(" ")));
    });
    return TextUnits::trimWhitespace(t);
}

}  // namespace vesk::DictationTextCleanup
