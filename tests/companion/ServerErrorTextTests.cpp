// A server's own words in an error answer, as the status line and the diagnostics log carry them: what an error
// page's title, a JSON error or a text body holds that would garble, hide or reorder the sentence around it.
#include "companion/MeetingCoachChatCompletion.h"

#include <gtest/gtest.h>

#include <QString>

using namespace vesk;

namespace {

QByteArray errorPage(const QString& title)
{
    return ("<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body>gone</body></html>").toUtf8();
}

QByteArray jsonErrorBody(const QString& message)
{
    // Written by hand so that escapes a JSON writer would not make (a lone surrogate) reach the reader.
    return ("{\"error\":{\"code\":500,\"message\":\"" + message + "\"}}").toUtf8();
}

}  // namespace

TEST(ServerErrorText, HostileTitlesAndBodiesReadAsTheirTextAndNothingElse)
{
    const QString grin = QStringLiteral("\U0001F600");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // The black flag, "gbwls" in tags and the cancel tag: Wales's flag.
    const QString wales = QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F");
    const struct {
        const char* name;
        QByteArray body;
        QString shown;
    } cases[] = {
        // Characters outside the Basic Multilingual Plane are characters like any other.
        {"a title with an emoji", errorPage("\u00e9chec \u2014 \u20ac5 " + grin), "\u00e9chec \u2014 \u20ac5 " + grin},
        {"a title in mathematical letters", errorPage("\U0001D404\U0001D42B\U0001D42B\U0001D428\U0001D42B 502"),
         "\U0001D404\U0001D42B\U0001D42B\U0001D428\U0001D42B 502"},
        {"an emoji sequence joined by zero-width joiners", errorPage(family + " is down"), family + " is down"},
        {"an emoji newer than the installed character tables", errorPage("shaking \U0001FAE8 face"),
         "shaking \U0001FAE8 face"},
        // 300 references are more than is read: what is read is cut between references, what is shown between
        // characters.
        {"300 emoji written as references", errorPage(QStringLiteral("&#x1F600;").repeated(300)), grin.repeated(100)},
        {"a reference cut at the end of what is read",
         errorPage(QStringLiteral("&#x200B;").repeated(249) + "Gone &amp; back"), "Gone"},
        {"references to no character", errorPage("Bad&#xFFFFFFFF; gate&#x110000;way&#99999999999999999999; &#xD800;&#0;now"),
         "Bad gateway now"},
        {"a literal less-than sign and bidi controls in a title",
         errorPage("a < b: \u202Eupstream\u202C \u2067down\u2069"), "a < b: upstream down"},
        // The JSON error and a text body: the same characters go, and the cut never splits a pair.
        {"bidi, BEL and ESC in a JSON error",
         jsonErrorBody("\\u202eoverridden\\u202c \\u0007bell \\u001b[31mred \\u200fmark"),
         "overridden bell [31mred mark"},
        {"a JSON error whose cut falls inside a pair", jsonErrorBody(QString(199, QLatin1Char('x')) + grin + "tail"),
         QString(199, QLatin1Char('x'))},
        {"a lone surrogate, a private-use character and a noncharacter in a JSON error",
         jsonErrorBody("lone \\ud800 private \\ue000 non \\uffff end"), "lone private non end"},
        {"format characters in a text body",
         QByteArray("\xc2\xad" "soft \xef\xbb\xbf" "bom \xe2\x81\xa6" "isolate\xe2\x81\xa9 \x1b" "[0mdone\x07\n2nd"),
         "soft bom isolate [0mdone"},
        {"a text body whose cut falls inside a pair", (QString(199, QLatin1Char('y')) + grin).toUtf8(), QString(199, QLatin1Char('y'))},
        // Cuts fall between characters as they are read, and what is left holds nothing that hangs loose.
        {"a JSON error whose cut falls inside an emoji sequence",
         jsonErrorBody(QString(197, QLatin1Char('x')) + family + " tail"), QString(197, QLatin1Char('x'))},
        {"a JSON error whose cut falls inside a flag",
         jsonErrorBody(QString(198, QLatin1Char('x')) + "\U0001F1EB\U0001F1F7 tail"), QString(198, QLatin1Char('x'))},
        {"a text body whose cut falls between a letter and its accent",
         (QString(199, QLatin1Char('y')) + "e\u0301 tail").toUtf8(), QString(199, QLatin1Char('y'))},
        {"a zero-width joiner at the end", jsonErrorBody("upstream down\\u200d"), "upstream down"},
        {"a subdivision flag", errorPage("Cardiff " + wales + " down"), "Cardiff " + wales + " down"},
        {"tag characters anywhere else", errorPage("ok\U000E0068\U000E0069 fine \U0001F3F4\U000E0067\U000E0062 flag"),
         "ok fine \U0001F3F4 flag"},
        {"a title cut right after the ampersand of a reference",
         errorPage(QStringLiteral("&#x200B;").repeated(248) + "Down and back, &amp; up"), "Down and back,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingCoachChatCompletion::serverErrorText(c.body).toStdString(), c.shown.toStdString());
    }
}
