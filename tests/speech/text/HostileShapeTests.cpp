// The hostile shapes of the clean-up benchmark, short: what the run search, the stitch and the two tail passes
// answer on each is pinned, so that a faster search changes no answer.
#include "TextTestSupport.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"
#include "speech/text/TranscriptStitcher.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace Qt::StringLiterals;
namespace DTC = vesk::DictationTextCleanup;

namespace {

struct Shape {
    const char* name;
    QString unit;
    int repeats;
    QString end;
};

// The benchmark's shapes, each said a few times; the shuffled ones short, as drawn once.
const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> list{
        {"oneWord", QStringLiteral("okay "), 24, QString()},
        {"gluedHalves", QStringLiteral("okay halfokay "), 12, QString()},
        {"repeatedSentence", QStringLiteral("We should ship the budget update to the team by Friday. "), 3, QString()},
        {"cueLines", QStringLiteral("send it to Anna no wait to Ben scratch that to Carl\n"), 3, QString()},
        {"greetings", QStringLiteral("Dear John, hi Sarah, hello Mr Smith, good morning team, "), 3, QString()},
        {"spaceRuns", QStringLiteral("so          the            plan   "), 8, QString()},
        {"tabFillers", QStringLiteral("um\tuh\ter\tlike\thmm\t"), 5, QString()},
        {"emoji", QStringLiteral("\U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 "), 8,
         QString()},
        {"rightToLeft",
         QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD "), 8,
         QString()},
        {"surrogates", QStringLiteral("\U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 "), 8,
         QString()},
        {"loneSurrogates", QStringView(u"\xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF ").toString(), 6, QString()},
        {"wordLoop", QStringLiteral("we should ship the budget update to the team today "), 3, QStringLiteral("we s")},
        // A few emoji and a few lone surrogates drawn at random, said once: runs of words agree by chance here.
        {"shuffledEmoji", QStringView(u"\U0001F44D \U0001F525 \u2764\uFE0F \U0001F525 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F525 \U0001F44D\U0001F3FD \U0001F44D\U0001F3FD \U0001F600 \U0001F44D \U0001F44D\U0001F3FD \U0001F44D \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F \U0001F44D \U0001F525 \U0001F602 \U0001F389 \U0001F44D \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F \U0001F602 \U0001F44D\U0001F3FD \U0001F44D \U0001F525 \U0001F44D\U0001F3FD \U0001F600 \U0001F602 \u2764\uFE0F \U0001F525 ").toString(), 1, QString()},
        {"shuffledLoneSurrogates", QStringView(u"\xDC00\xD800 \xDC00\xD800 \xDC00\xD800 \xDBFF \xD83D \xDBFF \xD83D \xD83D b\xD800" u"c \xDC00\xD800 \xDBFF a\xDE00 a\xDE00 \xDC00\xD800 \xDBFF a\xDE00 b\xD800" u"c b\xD800" u"c \xD83D \xDBFF \xDC00\xD800 \xD83D a\xDE00 \xDBFF \xD83D \xD83D b\xD800" u"c \xDC00\xD800 \xDBFF \xDC00\xD800 a\xDE00 \xDC00\xD800 ").toString(), 1, QString()},
    };
    return list;
}

QString textOf(const Shape& shape)
{
    return shape.unit.repeated(shape.repeats) + shape.end;
}

// The text from the first blank after its middle (a space, a tab or a line break).
QString secondHalf(const QString& text)
{
    qsizetype blank = text.size() / 2;
    while (blank < text.size() && !text[blank].isSpace())
        ++blank;
    return blank < text.size() ? text.sliced(blank + 1) : QString();
}

// What each shape came to with the run search that walked the run from every start: the stitch of its second half
// onto it, the repeated-tail and near-duplicate passes, and whether its second half repeats it, whole and without
// its last word.
TEST(HostileShapes, AnswersOnShortInputsStayAsTheyWere)
{
    struct Row {
        const char* name;
        QString stitched;
        QString repeatedTailRemoved;
        QString nearDuplicateRemoved;
        bool halfRepeats;
        bool halfRepeatsAllButLastWord;
    };
    const std::vector<Row> rows{
            {"oneWord", u"okay okay okay okay okay okay okay okay okay okay okay okay okay okay okay okay okay okay okay okay okay okay okay okay"_s,
             u"okay okay okay okay okay okay okay okay"_s,
             u"okay okay okay okay okay okay okay okay okay okay okay okay"_s, true, true},
                {"gluedHalves", u"okay halfokay okay halfokay okay halfokay okay halfokay okay halfokay okay halfokay okay halfokay okay halfokay okay halfokay okay halfokay okay halfokay okay halfokay"_s,
             u"okay halfokay okay halfokay okay halfokay okay halfokay"_s,
             u"okay halfokay okay halfokay okay halfokay okay halfokay okay halfokay okay halfoka"_s, true, true},
                {"repeatedSentence", u"We should ship the budget update to the team by Friday. We should ship the budget update to the team by Friday. We should ship the budget update to the team by Friday."_s,
             u"We should ship the budget update to the team by Friday."_s,
             u"We should ship the budget update to the team by Frida"_s, true, true},
                {"cueLines", u"send it to Anna no wait to Ben scratch that to Carl\nsend it to Anna no wait to Ben scratch that to Carl\nsend it to Anna no wait to Ben scratch that to Carl"_s,
             u"send it to Anna no wait to Ben scratch that to Carl"_s,
             u"send it to Anna no wait to Ben scratch that to Carl"_s, true, true},
                {"greetings", u"Dear John, hi Sarah, hello Mr Smith, good morning team, Dear John, hi Sarah, hello Mr Smith, good morning team, Dear John, hi Sarah, hello Mr Smith, good morning team,"_s,
             u"Dear John, hi Sarah, hello Mr Smith, good morning team,"_s,
             u"Dear John, hi Sarah, hello Mr Smith, good morning team,"_s, true, true},
                {"spaceRuns", u"so          the            plan   so          the            plan   so          the            plan   so          the            plan   so          the            plan   so          the            plan   so          the            plan   so          the            plan"_s,
             u"so the plan so the plan so the plan so the plan so the plan so the plan so the plan so the plan"_s,
             u"so the plan so the plan so the plan so the plan"_s, true, true},
                {"tabFillers", u"um\tuh\ter\tlike\thmm\tum\tuh\ter\tlike\thmm\tum\tuh\ter\tlike\thmm\tum\tuh\ter\tlike\thmm\tum\tuh\ter\tlike\thmm"_s,
             u"um uh er like hmm um uh er like hmm um uh er like hmm um uh er like hmm um uh er like hmm"_s,
             u"um uh er like hmm um uh er like hmm um uh er like"_s, true, true},
                {"emoji", u"\U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467"_s,
             u"\U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467"_s,
             u"\U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467"_s, true, true},
                {"rightToLeft", u"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD"_s,
             u"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD"_s,
             u"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD"_s, true, true},
                {"surrogates", u"\U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8"_s,
             u"\U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8"_s,
             u"\U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 \U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8"_s, true, true},
                {"loneSurrogates", u"\xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF \xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF \xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF \xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF \xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF \xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF"_s,
             u"\xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF \xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF"_s,
             u"\xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF \xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF \xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF"_s, true, true},
                {"wordLoop", u"we should ship the budget update to the team today we should ship the budget update to the team today we should ship the budget update to the team today we s"_s,
             u"we should ship the budget update to the team today"_s,
             u"we should ship the budget update to the team toda"_s, true, false},
                {"shuffledEmoji", u"\U0001F44D \U0001F525 \u2764\uFE0F \U0001F525 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F525 \U0001F44D\U0001F3FD \U0001F44D\U0001F3FD \U0001F600 \U0001F44D \U0001F44D\U0001F3FD \U0001F44D \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F \U0001F44D \U0001F525 \U0001F602 \U0001F389 \U0001F44D \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F \U0001F602 \U0001F44D\U0001F3FD \U0001F44D \U0001F525 \U0001F44D\U0001F3FD \U0001F600 \U0001F602 \u2764\uFE0F \U0001F525"_s,
             u"\U0001F44D \U0001F525 \u2764\uFE0F \U0001F525 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F525 \U0001F44D\U0001F3FD \U0001F44D\U0001F3FD \U0001F600 \U0001F44D \U0001F44D\U0001F3FD \U0001F44D \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F \U0001F44D \U0001F525 \U0001F602 \U0001F389 \U0001F44D \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F \U0001F602 \U0001F44D\U0001F3FD \U0001F44D \U0001F525 \U0001F44D\U0001F3FD \U0001F600 \U0001F602 \u2764\uFE0F \U0001F525"_s,
             u"\U0001F44D \U0001F525 \u2764\uFE0F \U0001F525 \U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F525 \U0001F44D\U0001F3FD \U0001F44D\U0001F3FD \U0001F600 \U0001F44D \U0001F44D\U0001F3FD \U0001F44D \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F \U0001F44D \U0001F525 \U0001F602 \U0001F389 \U0001F44D \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F \U0001F602 \U0001F44D\U0001F3FD \U0001F44D \U0001F525 \U0001F44D\U0001F3FD \U0001F600 \U0001F602 \u2764\uFE0F \U0001F525"_s, true, false},
                {"shuffledLoneSurrogates", u"\xDC00\xD800 \xDC00\xD800 \xDC00\xD800 \xDBFF \xD83D \xDBFF \xD83D \xD83D b\xD800" u"c \xDC00\xD800 \xDBFF a\xDE00 a\xDE00 \xDC00\xD800 \xDBFF a\xDE00 b\xD800" u"c b\xD800" u"c \xD83D \xDBFF \xDC00\xD800 \xD83D a\xDE00 \xDBFF \xD83D \xD83D b\xD800" u"c \xDC00\xD800 \xDBFF \xDC00\xD800 a\xDE00 \xDC00\xD800"_s,
             u"\xDC00\xD800 \xDC00\xD800 \xDC00\xD800 \xDBFF \xD83D \xDBFF \xD83D \xD83D b\xD800" u"c \xDC00\xD800 \xDBFF a\xDE00 a\xDE00 \xDC00\xD800 \xDBFF a\xDE00 b\xD800" u"c b\xD800" u"c \xD83D \xDBFF \xDC00\xD800 \xD83D a\xDE00 \xDBFF \xD83D \xD83D b\xD800" u"c \xDC00\xD800 \xDBFF \xDC00\xD800 a\xDE00 \xDC00\xD800"_s,
             u"\xDC00\xD800 \xDC00\xD800 \xDC00\xD800 \xDBFF \xD83D \xDBFF \xD83D \xD83D b\xD800" u"c \xDC00\xD800 \xDBFF a\xDE00 a\xDE00 \xDC00\xD800 \xDBFF a\xDE00 b\xD800" u"c b\xD800" u"c \xD83D \xDBFF \xDC00\xD800 \xD83D"_s, true, false},
    };
    ASSERT_EQ(rows.size(), shapes().size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Shape& shape = shapes()[i];
        const Row& row = rows[i];
        ASSERT_STREQ(row.name, shape.name);
        const QString text = textOf(shape);
        const QString half = secondHalf(text);
        const QStringList words = TextUnits::words(text);
        EXPECT_EQ(TranscriptStitcher::stitch(text, half, 48), row.stitched) << shape.name;
        EXPECT_EQ(DTC::removeRepeatedTail(text), row.repeatedTailRemoved) << shape.name;
        EXPECT_EQ(DTC::removeNearDuplicateTail(text), row.nearDuplicateRemoved) << shape.name;
        EXPECT_EQ(TranscriptStitcher::isRepeatOfPrevious(words, TextUnits::words(half)), row.halfRepeats) << shape.name;
        EXPECT_EQ(TranscriptStitcher::isRepeatOfPrevious(words.first(words.size() - 1), TextUnits::words(half)),
                  row.halfRepeatsAllButLastWord)
            << shape.name;
    }
}

}  // namespace
