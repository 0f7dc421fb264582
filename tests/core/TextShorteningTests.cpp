#include "core/TextShortening.h"

#include <QString>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Each user-perceived character below is more than one UTF-16 unit: a cut by units would split it.
const QString kRocket = QStringLiteral("\U0001F680");                            // a surrogate pair
const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // joined emoji, 8 units
const QString kFlag = QStringLiteral("\U0001F1E9\U0001F1EA");                    // two regional indicators
const QString kAccented = QStringLiteral("e\u0301\u0323");                       // a letter and two combining marks
const QString kSkinTone = QStringLiteral("\U0001F44B\U0001F3FD");                // emoji and its modifier
const QString kEllipsis = QStringLiteral("\u2026");

struct ShorteningCase {
    const char* name;
    QString text;
    qsizetype longest;
    qsizetype kept;
    QString shortened;
};

}  // namespace

TEST(TextShortening, CutsBetweenUserPerceivedCharactersOnly)
{
    const QString abc = QStringLiteral("abc");
    const ShorteningCase cases[] = {
        {"plain text at the limit stays", QStringLiteral("abcde"), 5, 4, QStringLiteral("abcde")},
        {"plain text over the limit", QStringLiteral("abcdef"), 5, 4, QStringLiteral("abcd") + kEllipsis},
        {"an emoji just inside the kept part", abc + kRocket + QStringLiteral("xyz"), 5, 4, abc + kRocket + kEllipsis},
        {"an emoji just after the kept part", QStringLiteral("abcd") + kRocket + QStringLiteral("yz"), 5, 4,
         QStringLiteral("abcd") + kEllipsis},
        {"joined emoji count as one", abc + kFamily + QStringLiteral("xyz"), 5, 4, abc + kFamily + kEllipsis},
        {"a flag is not split into its letters", abc + kFlag + QStringLiteral("xyz"), 5, 4, abc + kFlag + kEllipsis},
        {"combining marks stay on their letter", abc + kAccented + QStringLiteral("xyz"), 5, 4,
         abc + kAccented + kEllipsis},
        {"a skin tone stays on its emoji", abc + kSkinTone + QStringLiteral("xyz"), 5, 4, abc + kSkinTone + kEllipsis},
        {"many units but few characters stay whole", kFlag + kFamily + kAccented + kRocket + kSkinTone, 5, 4,
         kFlag + kFamily + kAccented + kRocket + kSkinTone},
        {"one character too many", kFlag + kFamily + kAccented + kRocket + kSkinTone + kFlag, 5, 4,
         kFlag + kFamily + kAccented + kRocket + kEllipsis},
        {"the empty text", QString(), 5, 4, QString()},
    };
    for (const ShorteningCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextShortening::shortened(c.text, c.longest, c.kept), c.shortened);
    }
}

TEST(TextShortening, CountsAndTakesWholeCharacters)
{
    const QString mixed = kFlag + QStringLiteral("a") + kAccented + kFamily + kRocket;
    EXPECT_EQ(TextShortening::length(mixed), 5);
    EXPECT_EQ(TextShortening::length(QString()), 0);
    EXPECT_EQ(TextShortening::first(mixed, 0), QString());
    EXPECT_EQ(TextShortening::first(mixed, 1), kFlag);
    EXPECT_EQ(TextShortening::first(mixed, 3), kFlag + QStringLiteral("a") + kAccented);
    EXPECT_EQ(TextShortening::first(mixed, 4), kFlag + QStringLiteral("a") + kAccented + kFamily);
    EXPECT_EQ(TextShortening::first(mixed, 9), mixed);
}
