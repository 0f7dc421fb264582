#include "dictation/desktop/DictationFieldText.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::DictationAccessibility;

namespace {

struct ChromeCase {
    const char* text;
    bool chrome;
};

class PlaceholderChrome : public ::testing::TestWithParam<ChromeCase> {};

TEST_P(PlaceholderChrome, Recognised)
{
    EXPECT_EQ(isPlaceholderChrome(QString::fromUtf8(GetParam().text)), GetParam().chrome) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, PlaceholderChrome, ::testing::Values(
    // every table entry, in any case and spacing, with and without a trailing ellipsis
    ChromeCase{"Write a message", true}, ChromeCase{"ASK  ANYTHING", true}, ChromeCase{"Ask a question…", true},
    ChromeCase{"ask me anything...", true}, ChromeCase{"Type a message", true}, ChromeCase{"type your message", true},
    ChromeCase{"Send a message", true}, ChromeCase{"Enter a message", true}, ChromeCase{"Enter a prompt", true},
    ChromeCase{"Message Claude", true}, ChromeCase{"Talk to Claude", true}, ChromeCase{"How can I help you today?", true},
    ChromeCase{"Ask Cursor", true}, ChromeCase{"Send follow-up", true}, ChromeCase{"What do you want to know?", true},
    ChromeCase{"Start typing", true}, ChromeCase{"  write\n a \t message to #general  ", true},
    // phrases inside longer texts
    ChromeCase{"Plan, @ for context, / for commands", true}, ChromeCase{"Something @ FOR   context", true},
    ChromeCase{"Edit or add a follow-up", true}, ChromeCase{"please add a follow-up here", true},
    ChromeCase{"Use / for commands", true},
    // trailing dots: only with a hint word
    ChromeCase{"Reply to thread...", false}, ChromeCase{"Type here…", true}, ChromeCase{"Search…", false},
    ChromeCase{"Your prompt...", true}, ChromeCase{"Message #general", false},
    // lengths and empty lines
    ChromeCase{"as", false}, ChromeCase{"abc", false}, ChromeCase{"", false},
    ChromeCase{"ask anything\n\nmore", false}, ChromeCase{"hello world", false}));

TEST(PlaceholderChrome, LengthLimits)
{
    const QString base = QStringLiteral("ask anything ");
    EXPECT_TRUE(isPlaceholderChrome(base + QString(160 - base.size(), u'x')));
    EXPECT_FALSE(isPlaceholderChrome(base + QString(161 - base.size(), u'x')));
}

TEST(FieldText, Normalisation)
{
    EXPECT_EQ(normalizedFieldText(QStringLiteral("  Hello\t\n  WORLD…  ")), QStringLiteral("hello world..."));
    EXPECT_TRUE(isSameFieldText(QStringLiteral("Ask  anything…"), QStringLiteral("ask anything...")));
    EXPECT_FALSE(isSameFieldText(QStringLiteral("ask anything"), QStringLiteral("ask anythin")));
}

struct ChromeOnlyCase {
    const char* value;
    std::optional<const char*> chrome;
    std::optional<int> count;
    bool expected;
};

class ChromeOnly : public ::testing::TestWithParam<ChromeOnlyCase> {};

TEST_P(ChromeOnly, Decides)
{
    const auto& c = GetParam();
    const std::optional<QString> chrome = c.chrome ? std::optional(QString::fromUtf8(*c.chrome)) : std::nullopt;
    EXPECT_EQ(looksLikeChromeOnly(QString::fromUtf8(c.value), chrome, c.count), c.expected) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Table, ChromeOnly, ::testing::Values(
    ChromeOnlyCase{"   ", "x", 0, false},                         // blank value
    ChromeOnlyCase{"hello there", std::nullopt, 0, true},         // field reports no characters
    ChromeOnlyCase{"hello there", std::nullopt, 11, false},
    ChromeOnlyCase{"Ask anything", std::nullopt, std::nullopt, true},
    ChromeOnlyCase{"Reply here", "reply   HERE", std::nullopt, true},  // same as the chrome
    ChromeOnlyCase{"Reply here", "  ", std::nullopt, false},      // blank chrome: table only
    ChromeOnlyCase{"hello", "Reply here", 5, false}));

struct DetectCase {
    std::optional<const char*> value;
    std::optional<const char*> placeholder;
    std::optional<int> count;
    std::optional<const char*> known;
    std::optional<const char*> expected;
};

std::optional<QString> opt(std::optional<const char*> text)
{
    return text ? std::optional(QString::fromUtf8(*text)) : std::nullopt;
}

class DetectChrome : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectChrome, Chooses)
{
    const auto& c = GetParam();
    EXPECT_EQ(detectFieldChrome(opt(c.value), opt(c.placeholder), c.count, opt(c.known)), opt(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, DetectChrome, ::testing::Values(
    DetectCase{std::nullopt, "Say hi", std::nullopt, std::nullopt, "Say hi"},
    DetectCase{"", "Say hi", 0, std::nullopt, "Say hi"},
    DetectCase{"say  HI", "Say hi", std::nullopt, std::nullopt, "Say hi"},
    DetectCase{"hello Say hi", "Say hi", std::nullopt, std::nullopt, "Say hi"},
    DetectCase{"Say hi hello", "Say hi", std::nullopt, std::nullopt, "Say hi"},
    DetectCase{"hello", "Say hi", std::nullopt, std::nullopt, std::nullopt},
    DetectCase{"hello Reply", std::nullopt, std::nullopt, "Reply", "Reply"},
    DetectCase{"hello", std::nullopt, std::nullopt, "Reply", std::nullopt},
    DetectCase{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    DetectCase{"Ask anything", std::nullopt, std::nullopt, std::nullopt, "Ask anything"},
    DetectCase{"hello", "  ", 0, std::nullopt, "hello"},                // no characters reported
    DetectCase{"hello", std::nullopt, 5, std::nullopt, std::nullopt}));

struct StripCase {
    const char* value;
    std::optional<const char*> chrome;
    const char* expected;
};

class StripChrome : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripChrome, Strips)
{
    const auto& c = GetParam();
    EXPECT_EQ(stripFieldChrome(QString::fromUtf8(c.value), opt(c.chrome)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, StripChrome, ::testing::Values(
    StripCase{"hello Ask", std::nullopt, "hello Ask"}, StripCase{"hello Ask", "", "hello Ask"},
    StripCase{"ask   anything", "Ask anything", ""}, StripCase{"hello Ask anything", "Ask anything", "hello"},
    StripCase{"Ask anything hello", "Ask anything", "hello"},
    StripCase{"hello ASK ANYTHING", "Ask anything", "hello"},     // normalised end, case-insensitive cut
    StripCase{"hello ask  anything", "Ask anything", "hello ask  anything"},  // normalised end, no literal occurrence
    StripCase{"hello", "Ask anything", "hello"}));

struct CleanCase {
    const char* value;
    const char* text;
    std::optional<const char*> chrome;
    const char* cleaned;
    bool showsChrome;
};

class InsertedValue : public ::testing::TestWithParam<CleanCase> {};

TEST_P(InsertedValue, CleansAndChecks)
{
    const auto& c = GetParam();
    const QString value = QString::fromUtf8(c.value);
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(cleanedFieldValue(value, text, opt(c.chrome)), QString::fromUtf8(c.cleaned)) << c.value;
    EXPECT_EQ(fieldShowsChrome(value, text, opt(c.chrome).value_or(QString())), c.showsChrome) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Table, InsertedValue, ::testing::Values(
    CleanCase{"hi thereReply", "hi there", "Reply", "hi there", true},
    CleanCase{"hi there Reply", "hi there", "Reply", "hi there", true},
    CleanCase{"Replyhi there", "hi there", "Reply", "hi there", true},
    CleanCase{"Reply hi there", "hi there", "Reply", "hi there", true},
    CleanCase{"Reply", "hi there", "Reply", "Reply", true},                // only the chrome: unchanged
    CleanCase{"hi there", "hi there", "Reply", "hi there", false},
    CleanCase{"hi there", "hi there", std::nullopt, "hi there", false},
    CleanCase{"old hi there Reply", "hi there", "Reply", "old hi there", false},
    CleanCase{"Reply: old hi there", "hi there", "Reply", ": old hi there", true},
    CleanCase{"other text", "hi there", "Reply", "other text", false}));

}  // namespace
