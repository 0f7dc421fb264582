#include "ReferencePasses.h"
#include "TextTestSupport.h"
#include "speech/text/DictationTextCleanup.h"

#include <gtest/gtest.h>

#include <random>

using namespace vesk;
using namespace Qt::StringLiterals;
namespace DTC = vesk::DictationTextCleanup;

namespace {

const QString kSentence = QStringLiteral(
    "we agreed to move the launch to next week because the vendor is running late on the new hardware again");
const QString kLateVendor = QStringLiteral(
    "we should move the launch to next week because the vendor is late");
const QString kGlued = QStringLiteral(
    "So we agreed to move the launch to next week because the vendor is running late on the hardware.So we agreed "
    "to move the launch to next week because the vendor is running late on the hardware.");
const QString kGluedResult = QStringLiteral(
    "So we agreed to move the launch to next week because the vendor is running late on the hardware");
const QString kSubmit = QStringLiteral(
    "it is time to send the quarterly report so please make sure that you all submit");
const QString kBoardPack = QStringLiteral(
    "we need the board pack ready by Tuesday for our numbers the board pack ready by Monday for our numbers");
const QString kBoardPackResult = QStringLiteral("we need the board pack ready by Tuesday for our numbers");
const QString kEmailTomorrow = QStringLiteral(
    "please send the updated figures to the finance team and copy me on the email tomorrow");

QStringList list(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Whether `run` occurs in `words`, word by word, at any start: the search the run search must agree with.
bool occursTryingEveryStart(const QStringList& words, const QStringList& run)
{
    for (qsizetype s = 0; !run.isEmpty() && s + run.size() <= words.size(); ++s) {
        qsizetype j = 0;
        while (j < run.size() && DTC::wordsMatch(words[s + j], run[j]))
            ++j;
        if (j == run.size())
            return true;
    }
    return false;
}

// Counts `text` as one the near-duplicate pass removed from or kept, once the pass removed exactly what the
// window-by-window search removes.
void tallyNearDuplicateRemoval(const QString& text, int& removals, int& kept)
{
    const QString nearDuplicate = DTC::removeNearDuplicateTail(text);
    ASSERT_EQ(nearDuplicate, test::ReferencePasses::removeNearDuplicateTail(text)) << text.toStdString();
    ++(nearDuplicate.size() < text.size() ? removals : kept);
}

}  // namespace

TEST(WordMatching, MatchForms)
{
    const std::vector<TextCase> cases{
        {"contraction", u"I've"_s, u"ive"_s},
        {"bare ve", u"'ve"_s, u"ive"_s},
        {"dont", u"Dont!"_s, u"don't"_s},
        {"punctuation only", u"..."_s, u""_s},
        {"inner punctuation stays", u"(re-run)."_s, u"re-run"_s},
        {"curly quotes are punctuation", u"\u201CHello\u201D"_s, u"hello"_s},
        {"accented capitals lower", u"\u00C9COLE,"_s, u"\u00E9cole"_s},
        {"symbols are not punctuation", u"$5+"_s, u"$5+"_s},
    };
    expectTable(DTC::matchForm, cases);
}

TEST(WordMatching, WordsMatchByPrefixWithinThreeCharacters)
{
    struct Row {
        QString a;
        QString b;
        bool match;
    };
    const std::vector<Row> rows{
        {u"transcript"_s, u"transcripts"_s, true},
        {u"go"_s, u"going"_s, true},
        {u"to"_s, u"today"_s, true},
        {u"today"_s, u"to"_s, true},
        {u"to"_s, u"together"_s, false},
        {u"cat"_s, u"car"_s, false},
        {u""_s, u""_s, true},
        {u""_s, u"a"_s, false},
        {u"Go"_s, u"going"_s, false},
        // A base letter is no prefix of the same letter with a combining accent; lengths count characters.
        {u"cafe"_s, u"cafe\u0301"_s, false},
        {u"cafe\u0301"_s, u"cafe\u0301s"_s, true},
        // Emoji count one character each, not two code units.
        {u"\U0001F680"_s, u"\U0001F680\U0001F680\U0001F680\U0001F680"_s, true},
        {u"\U0001F680"_s, u"\U0001F680\U0001F680\U0001F680\U0001F680\U0001F680"_s, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DTC::wordsMatch(row.a, row.b), row.match) << row.a.toStdString() << " / " << row.b.toStdString();
}

TEST(WordMatching, WordRunsAndCoverage)
{
    EXPECT_TRUE(DTC::containsWordRun(list("we shipped the transcripts"), list("shipped the transcript")));
    EXPECT_FALSE(DTC::containsWordRun(list("we shipped the transcripts"), {}));
    EXPECT_FALSE(DTC::containsWordRun(list("a"), list("a b")));
    EXPECT_FALSE(DTC::containsWordRun(list("we shipped the transcripts"), list("shipped transcripts")));

    EXPECT_TRUE(DTC::runMatchesAt(list("So We Agreed"), 1, list("we agreed")));
    EXPECT_FALSE(DTC::runMatchesAt(list("so we agreed"), 1, list("We")));  // the run is compared as given
    EXPECT_FALSE(DTC::runMatchesAt(list("so we agreed"), -1, list("so")));
    EXPECT_FALSE(DTC::runMatchesAt(list("so we agreed"), 2, list("agreed now")));
    EXPECT_FALSE(DTC::runMatchesAt(list("so we agreed"), 0, {}));

    EXPECT_EQ(DTC::tailCoverage(list("alpha beta"), {}), 1.0);
    EXPECT_EQ(DTC::tailCoverage(list("alpha beta"), list("... — !")), 1.0);
    EXPECT_EQ(DTC::tailCoverage(list("x alpha beta gamma"), list("Alpha, beta gammas")), 1.0);
    EXPECT_EQ(DTC::tailCoverage(list("alpha beta gamma delta"), list("alpha zeta gamma omega")), 0.5);
    // Five or more tail words: the tail without its first word may be the run.
    EXPECT_EQ(DTC::tailCoverage(list("b c d e f"), list("a b c d e")), 1.0);
}

TEST(WordMatching, GluedWordRepair)
{
    struct Row {
        const char* name;
        QString word;
        qsizetype index;
        QString firstWord;
        QString expected;
    };
    const std::vector<Row> rows{
        {"first word glued on", u"hardware.So"_s, 0, u"So"_s, u"hardware"_s},
        {"letter case ignored", u"LATEso"_s, 0, u"So,"_s, u"LATE"_s},
        {"fewer than three characters left", u"also"_s, 0, u"so"_s, u"also"_s},
        {"one-letter first word", u"media"_s, 0, u"a"_s, u"media"_s},
        {"index outside the list", u"hardware.So"_s, 3, u"So"_s, u"hardware.So"_s},
        {"negative index", u"hardware.So"_s, -1, u"So"_s, u"hardware.So"_s},
    };
    for (const Row& row : rows) {
        QStringList words{row.word};
        DTC::repairGluedWord(words, row.index, row.firstWord);
        EXPECT_EQ(words.front(), row.expected) << row.name;
    }
}

TEST(RepeatedTail, Table)
{
    const QString twice = kSentence + u' ' + kSentence;
    QString laidOut = twice;
    laidOut.replace(u"agreed to"_s, u"agreed  to"_s).replace(u"the launch"_s, u"the\nlaunch"_s);
    QString slightlyDifferent = kSentence;
    slightlyDifferent.replace(u"week"_s, u"weeks"_s).replace(u"vendor"_s, u"vendr"_s);
    const QString fifteen = u"one  two\nthree three three four five six seven eight nine ten eleven twelve"_s;
    const QString differentTail =
        kSentence + u" we agreed to move the launch to next month so that marketing can prepare the press"_s;
    QString normalised = differentTail;
    normalised.replace(u"launch to next month"_s, u"launch  to\tnext month"_s);
    const std::vector<TextCase> cases{
        {"sentence said twice", twice, kSentence},
        {"blanks and line breaks become single blanks", laidOut, kSentence},
        {"15 words come back exactly", fifteen, fifteen},
        {"tail shorter than 16 words stays", kLateVendor + u' ' + kLateVendor, kLateVendor + u' ' + kLateVendor},
        {"repeat glued onto the last word", kGlued, kGluedResult},
        {"slightly different second saying", kSentence + u' ' + slightlyDifferent, kSentence},
        {"new content after the anchor stays", normalised, differentTail},
        // The word before a repeat that starts cleanly is spoken text, not a glued piece of the first word.
        {"clean repeat leaves the word before it", kSubmit + u' ' + kSubmit, kSubmit},
    };
    expectTable(DTC::removeRepeatedTail, cases);
    EXPECT_EQ(DTC::findRepeatedTailStart(DTC::removeRepeatedTail(twice).split(u' ') + kSentence.split(u' ')), 20);
    EXPECT_FALSE(DTC::findRepeatedTailStart(kSentence.split(u' ')));
}

TEST(RepeatedPhrases, Table)
{
    const QString threeWords = u"go  go\ngo"_s;
    const std::vector<TextCase> cases{
        {"whole saying repeated", kLateVendor + u' ' + kLateVendor, kLateVendor},
        {"phrase said three times", u"I think I think I think we should go"_s, u"I think we should go"_s},
        {"punctuation counts", u"Hello, hello there"_s, u"Hello, hello there"_s},
        {"three words come back exactly", threeWords, threeWords},
        {"letter case ignored", u"The plan the plan is set"_s, u"The plan is set"_s},
        {"accented words", u"\u00C7a va \u00E7a va bien"_s, u"\u00C7a va bien"_s},
        {"a removal can reveal the next repeat", u"a b a b a b c d"_s, u"a b c d"_s},
        {"longest run first", u"one two one two three one two one two three"_s, u"one two three"_s},
        {"no repeat, layout normalised", u"we  went\nhome early today"_s, u"we went home early today"_s},
    };
    expectTable(DTC::removeRepeatedPhrases, cases);
}

TEST(RepeatedWords, Table)
{
    const std::vector<TextCase> cases{
        {"letter case ignored", u"the the The meeting"_s, u"the meeting"_s},
        {"punctuation counts", u"that, that"_s, u"that, that"_s},
        {"comma makes the words differ", u"Hello, hello there"_s, u"Hello, hello there"_s},
        {"one word comes back exactly", u"  hello  "_s, u"  hello  "_s},
        {"accented capitals", u"\u00C9T\u00C9 \u00E9t\u00E9 chaud"_s, u"\u00C9T\u00C9 chaud"_s},
        {"grammatical doubles collapse too", u"She had had enough"_s, u"She had enough"_s},
    };
    expectTable(DTC::collapseRepeatedWords, cases);
}

TEST(NearDuplicateTail, Table)
{
    const QString fifteen = u"please send the figures to the team and copy me on the email by tomorrow"_s;
    const std::vector<TextCase> cases{
        {"tail nearly repeating the head", kBoardPack, kBoardPackResult},
        {"15 words come back exactly", fifteen + u"  "_s, fifteen + u"  "_s},
        // Nothing repeated, nothing removed: the last word is not a glued fragment and stays whole.
        {"no repeat keeps tomorrow", kEmailTomorrow, kEmailTomorrow},
        {"no repeat keeps meeting",
         u"please send the updated figures to the finance team and copy me before our weekly meeting"_s,
         u"please send the updated figures to the finance team and copy me before our weekly meeting"_s},
        {"no repeat keeps update",
         u"we will talk about the budget and the hiring plan before the next board update"_s,
         u"we will talk about the budget and the hiring plan before the next board update"_s},
        // The repeated 20 words go; the word between the two sayings is not part of the repeat.
        {"second saying removed", kSentence + u" so "_s + kSentence, kSentence + u" so"_s},
    };
    expectTable(DTC::removeNearDuplicateTail, cases);
    // The other repeat passes leave the near-duplicate as it is: only this pass removes it.
    EXPECT_EQ(DTC::removeRepeatedPhrases(kBoardPack), kBoardPack);
    EXPECT_EQ(DTC::removeRepeatedTail(kBoardPack), kBoardPack);
}

TEST(NearDuplicateTail, GluedFragmentTrim)
{
    const std::vector<TextCase> cases{
        {"one letter beginning a common word", u"tomorrow"_s, u"tomorro"_s},
        {"punctuation goes with it", u"today."_s, u"toda"_s},
        {"ing", u"meeting"_s, u"meet"_s},
        {"stem would be shorter than 3", u"going"_s, u"going"_s},
        {"no fragment of a common word", u"numbers"_s, u"numbers"_s},
        {"short word", u"cats"_s, u"cats"_s},
        {"leading punctuation counts in the cut", u"(tomorrow)"_s, u"tomorr"_s},
    };
    for (const TextCase& row : cases) {
        QStringList words{u"we"_s, row.input};
        DTC::trimGluedLastWord(words);
        EXPECT_EQ(words.back(), row.expected) << row.name;
    }
    QStringList empty;
    DTC::trimGluedLastWord(empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(NearDuplicateTail, AlignmentHelpers)
{
    EXPECT_EQ(DTC::bestAlignmentOffset(list("a b c a b"), list("a b")), 0);
    EXPECT_EQ(DTC::bestAlignmentOffset(list("x a b c"), list("a q c")), 1);
    EXPECT_FALSE(DTC::bestAlignmentOffset(list("x y"), list("a")));
    EXPECT_FALSE(DTC::bestAlignmentOffset(list("x y"), {}));
    EXPECT_FALSE(DTC::bestAlignmentOffset(list("x"), list("x y")));

    const QStringList head = list("we need the board pack ready by tuesday for our team");
    EXPECT_EQ(DTC::tailRepeatsAfterFirstWord(head, list("team need the board pack ready by tuesday for")), 9);
    // The first word does not join the head and the rest is shorter than 12 words.
    EXPECT_FALSE(DTC::tailRepeatsAfterFirstWord(head, list("zebra need the board pack ready by tuesday for")));
    EXPECT_FALSE(DTC::tailRepeatsAfterFirstWord(head, list("team need the board pack ready by")));
    EXPECT_FALSE(DTC::tailRepeatsAfterFirstWord(head, list("team alpha beta gamma delta epsilon zeta eta theta")));
}

// The library searches for repeats with indexes; the reference searches window by window. On texts full of
// repeats, near repeats, prefixes and punctuation both must give the same result.
TEST(RepeatPassEquivalence, FastSearchesAgreeWithWindowByWindowSearch)
{
    const QStringList vocabulary = list(
        "the them they to today go going we we're I I've ive a an and board pack ready by Tuesday Monday "
        "for our numbers numbers, — ... The THE meeting tomorrow update vendor late");
    std::mt19937 random(20240611);
    auto pick = [&](qsizetype count) {
        QStringList words;
        for (qsizetype i = 0; i < count; ++i)
            words.append(vocabulary[std::uniform_int_distribution<qsizetype>(0, vocabulary.size() - 1)(random)]);
        return words;
    };
    int removals = 0;
    for (int round = 0; round < 600; ++round) {
        QStringList words = pick(std::uniform_int_distribution<int>(8, 40)(random));
        // Repeat a stretch with a few changes, as the recogniser does.
        const qsizetype from = std::uniform_int_distribution<qsizetype>(0, words.size() - 1)(random);
        QStringList copy = words.mid(from);
        for (QString& word : copy) {
            if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
                word = pick(1).front();
        }
        words += copy;
        if (round % 3 == 0)
            words += pick(std::uniform_int_distribution<int>(0, 4)(random));
        const QString text = words.join(u' ');
        const QString nearDuplicate = DTC::removeNearDuplicateTail(text);
        ASSERT_EQ(nearDuplicate, test::ReferencePasses::removeNearDuplicateTail(text)) << text.toStdString();
        ASSERT_EQ(DTC::removeRepeatedPhrases(text), test::ReferencePasses::removeRepeatedPhrases(text))
            << text.toStdString();
        if (nearDuplicate.size() < text.size())
            ++removals;
    }
    // The texts must exercise removals, not only the search that finds nothing.
    EXPECT_GT(removals, 200);
}

// Words that share their first two or three letters, are prefixes of each other, or differ only past the third
// letter: the near-duplicate search turns pairs away on their first letters before comparing whole words, and
// must turn away exactly the pairs that do not match.
TEST(RepeatPassEquivalence, WordsSharingTheirFirstLettersAgreeWithWindowByWindowSearch)
{
    const QStringList vocabulary = list(
        "t th the thee then them they that thank thanks tha a an and ant ants to tod today todays "
        "pre prep prepare prepared pr p re read ready ré réd");
    std::mt19937 random(20261214);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    int removals = 0;
    int kept = 0;
    for (int round = 0; round < 400; ++round) {
        QStringList words;
        for (int i = 8 + below(60); i > 0; --i)
            words.append(vocabulary[below(vocabulary.size())]);
        QStringList copy = words.mid(below(words.size()));
        for (QString& word : copy) {
            if (below(4) == 0)
                word = vocabulary[below(vocabulary.size())];
        }
        words += copy;
        const QString text = words.join(u' ');
        ASSERT_NO_FATAL_FAILURE(tallyNearDuplicateRemoval(text, removals, kept));
    }
    EXPECT_GT(removals, 40);
    EXPECT_GT(kept, 40);
}

// Text a stuck recogniser leaves: one word or a short loop over and over, a few words changed, sometimes fresh
// words after it. These send the near-duplicate search down from the longest tails, and, where no long tail
// repeats, back to the seeded search part-way; both must remove what the window-by-window search removes.
TEST(RepeatPassEquivalence, HeavilyRepeatingTextsAgreeWithWindowByWindowSearch)
{
    const QStringList loops{"okay", "yeah no", "thank you", "so so we", "the board pack is ready"};
    const QStringList fresh = list("vendor tomorrow numbers Tuesday update late meeting going them today");
    std::mt19937 random(20261213);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    int removals = 0;
    int kept = 0;
    for (int round = 0; round < 120; ++round) {
        const QStringList loop = loops[below(loops.size())].split(u' ');
        const int length = 40 + below(260);
        QStringList words;
        while (words.size() < length)
            words += loop;
        for (QString& word : words) {
            if (below(12) == 0)
                word = fresh[below(fresh.size())];
        }
        if (round % 3 != 2) {
            QStringList after;
            for (int i = below(length / 2); i > 0; --i)
                after.append(fresh[below(fresh.size())] + QString::number(i));
            words += after;
            // Said again at the end: a short repeat far below the longest tails.
            if (round % 3 == 1)
                words += after.mid(after.size() - 12);
        }
        const QString text = words.join(u' ');
        ASSERT_NO_FATAL_FAILURE(tallyNearDuplicateRemoval(text, removals, kept));
    }
    EXPECT_GT(removals, 40);
    EXPECT_GT(kept, 10);
}

// Text drawn at random from a handful of words: emoji (two of them prefixes of each other), halves of surrogate
// pairs alone and inside words, or a few letters. Runs of words agree by chance all over such text, so the
// near-duplicate search's seeds are mostly chance ones, and removals follow one another; each must be the one the
// window-by-window search picks.
TEST(RepeatPassEquivalence, FewKindsOfWordsAtRandomAgreeWithWindowByWindowSearch)
{
    const std::vector<QStringList> kinds{
        QStringView(u"\U0001F600 \U0001F44D\U0001F3FD \U0001F44D \U0001F602 \u2764\uFE0F \U0001F389 \U0001F525")
            .toString()
            .split(u' '),
        QStringView(u"\xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF").toString().split(u' '),
        list("a ab b"),
        list("so so, the"),
    };
    std::mt19937 random(20261214);
    auto below = [&](qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, n - 1)(random); };
    int removals = 0;
    int kept = 0;
    for (int round = 0; round < 400; ++round) {
        const QStringList& words = kinds[static_cast<size_t>(round) % kinds.size()];
        // Two or three kinds repeat by chance often enough for removals; all of them rarely do.
        const qsizetype few = std::min<qsizetype>(words.size(), 2 + below(words.size() - 1));
        QStringList drawn;
        for (qsizetype i = 16 + below(170); i > 0; --i)
            drawn.append(words[below(few)]);
        const QString text = drawn.join(u' ');
        ASSERT_NO_FATAL_FAILURE(tallyNearDuplicateRemoval(text, removals, kept));
    }
    EXPECT_GT(removals, 150);
    EXPECT_GT(kept, 80);
}

// Loops of every phrase size up to past the longest, with a few words changed and case changed: the phrase pass
// keeps its repeats by size and start and re-examines only what a removal touches, and must remove exactly what
// trying every size at every start removes.
TEST(RepeatPassEquivalence, RepeatedPhrasesInLoopsAgreeWithTryingEveryStart)
{
    const QStringList vocabulary = list("okay so the The plan we we're numbers budget Friday um uh");
    std::mt19937 random(20261214);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    int removals = 0;
    for (int round = 0; round < 160; ++round) {
        QStringList loop;
        for (int i = 1 + (round % 4 == 0 ? 60 + below(10) : below(12)); i > 0; --i)
            loop.append(vocabulary[below(vocabulary.size())]);
        QStringList words;
        for (int length = 20 + below(280); words.size() < length;)
            words += loop;
        for (QString& word : words) {
            if (below(15) == 0)
                word = vocabulary[below(vocabulary.size())];
            else if (below(20) == 0)
                word = word.toUpper();
        }
        const QString text = words.join(round % 2 == 0 ? u' ' : u'\t');
        const QString phrases = DTC::removeRepeatedPhrases(text);
        ASSERT_EQ(phrases, test::ReferencePasses::removeRepeatedPhrases(text)) << text.toStdString();
        removals += phrases.size() < text.size() ? 1 : 0;
    }
    EXPECT_GT(removals, 120);
}

// The run search tries only starts where the run's rarest word lines up; it must find exactly what trying every
// start finds, with empty forms, prefixes and words that never occur.
TEST(RepeatPassEquivalence, RunSearchAgreesWithTryingEveryStart)
{
    const QStringList vocabulary{"", "num", "numb", "numbers", "number", "the", "them", "a", "okay"};
    std::mt19937 random(7);
    auto below = [&](qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, n - 1)(random); };
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        const qsizetype kinds = 1 + below(vocabulary.size());
        QStringList words;
        for (qsizetype i = below(30); i > 0; --i)
            words.append(vocabulary[below(kinds)]);
        QStringList run;
        for (qsizetype i = below(6); i > 0; --i)
            run.append(vocabulary[below(kinds)]);
        const bool expected = occursTryingEveryStart(words, run);
        ASSERT_EQ(DTC::containsWordRun(words, run), expected)
            << words.join(u'|').toStdString() << " / " << run.join(u'|').toStdString();
        found += expected ? 1 : 0;
    }
    EXPECT_GT(found, 500);
    EXPECT_LT(found, 2500);
}

// Loops of words that are prefixes of one another, a few changed, and runs cut from them with their last word
// shortened, lengthened or replaced, or a word near their start replaced: the run search carries what one start
// matched over to the starts a period later, and must find exactly what trying every start finds.
TEST(RepeatPassEquivalence, RunSearchInLoopsAgreesWithTryingEveryStart)
{
    const QStringList vocabulary{"t", "to", "tod", "today", "todays", "the", "tea", "team", "w", "we", "", "okay"};
    std::mt19937 random(20261214);
    auto below = [&](qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, n - 1)(random); };
    int found = 0;
    for (int round = 0; round < 2000; ++round) {
        QStringList loop;
        for (qsizetype i = 1 + below(6); i > 0; --i)
            loop.append(vocabulary[below(vocabulary.size())]);
        QStringList words;
        for (qsizetype length = 20 + below(100); words.size() < length;)
            words += loop;
        for (QString& word : words) {
            if (below(40) == 0)
                word = vocabulary[below(vocabulary.size())];
        }
        const qsizetype from = below(words.size());
        QStringList run = words.mid(from, 1 + below(words.size() - from));
        switch (below(5)) {
        case 0:
            run.back() = run.back().left(1);
            break;
        case 1:
            run.back() += QStringLiteral("sday");
            break;
        case 2:
            run.back() = vocabulary[below(vocabulary.size())];
            break;
        case 3:
            // Changed near its start, where a walk carried over from an earlier start compares nothing again.
            run[below(std::min<qsizetype>(run.size(), 3))] = vocabulary[below(vocabulary.size())];
            break;
        default:
            break;
        }
        const bool expected = occursTryingEveryStart(words, run);
        ASSERT_EQ(DTC::containsWordRun(words, run), expected)
            << words.join(u'|').toStdString() << " / " << run.join(u'|').toStdString();
        found += expected ? 1 : 0;
    }
    EXPECT_GT(found, 600);
    EXPECT_LT(found, 1900);
}

// Chinese and Japanese repeat words as grammar ("一点一点", "看看", "どんどん"); the repeat passes count words at white
// space, where each of these lines is one word, and so leave them as they are. (The lines end without a stop, which
// the two entry points would trim.)
TEST(RepeatPasses, LeaveRepeatsOfGrammarInTextWithoutSpaces)
{
    const QStringList lines{
        u"我们一点一点地改"_s,
        u"你先看看这个报告，我们再慢慢讨论"_s,
        u"大家一个一个地说，说说自己的想法"_s,
        u"どんどん進めましょう"_s,
        u"いろいろ考えて、少しずつ直していきます"_s,
    };
    for (const QString& line : lines) {
        EXPECT_EQ(DTC::removeRepeatedTail(line), line);
        EXPECT_EQ(DTC::removeRepeatedPhrases(line), line);
        EXPECT_EQ(DTC::collapseRepeatedWords(line), line);
        EXPECT_EQ(DTC::removeNearDuplicateTail(line), line);
        EXPECT_EQ(DTC::filterTranscriptNoise(line), line);
        EXPECT_EQ(DTC::cleanUpDictatedText(line, true), line);
    }
}
