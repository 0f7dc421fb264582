#include "companion/MeetingPrep.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QDateTime now = QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0), Qt::UTC);

MeetingPrepLine line(const QString& text, bool done = false)
{
    return MeetingPrepLine{MeetingPrepLine::create().id, text, done};
}

QStringList texts(const QList<MeetingPrepLine>& lines)
{
    QStringList result;
    for (const MeetingPrepLine& l : lines)
        result << l.text;
    return result;
}

VeskCalendarEvent event(const QString& start, const QString& title)
{
    VeskCalendarEvent e;
    e.start = start;
    e.title = title;
    return e;
}

}  // namespace

TEST(MeetingPrepRecordsTest, EventKeysKeepTheStartAsSentAndTrimTheTitle)
{
    EXPECT_EQ(MeetingPrepEvent::displayTitle(event("x", " \n ")), "Upcoming meeting");
    EXPECT_EQ(MeetingPrepEvent::prepKey(event("2025-03-04T09:30:00Z", "   ")), "2025-03-04T09:30:00Z|Upcoming meeting");
    EXPECT_EQ(MeetingPrepEvent::prepKey(event(" 2025-03-04T09:30:00Z ", "  Budget review \n")),
              " 2025-03-04T09:30:00Z |Budget review");
}

TEST(MeetingPrepRecordsTest, TemplatesGiveTheirLinesWithFreshIdentifiers)
{
    struct Case {
        MeetingPrepTemplateID id;
        const char* raw;
        qsizetype outcomes, agenda, questions;
    };
    for (const Case& c : {Case{MeetingPrepTemplateID::discovery, "discovery", 2, 4, 5},
                          Case{MeetingPrepTemplateID::clientCheckIn, "clientCheckIn", 2, 5, 4},
                          Case{MeetingPrepTemplateID::kickoff, "kickoff", 2, 6, 5},
                          Case{MeetingPrepTemplateID::blank, "blank", 0, 0, 0}}) {
        SCOPED_TRACE(c.raw);
        const auto first = MeetingPrepTemplate::defaultLines(c.id);
        const auto second = MeetingPrepTemplate::defaultLines(c.id);
        EXPECT_EQ(first.outcomes.size(), c.outcomes);
        EXPECT_EQ(first.agenda.size(), c.agenda);
        EXPECT_EQ(first.questions.size(), c.questions);
        EXPECT_EQ(texts(first.questions), texts(second.questions));
        for (qsizetype i = 0; i < first.questions.size(); ++i) {
            EXPECT_NE(first.questions[i].id, second.questions[i].id);
            EXPECT_FALSE(first.questions[i].isDone);
        }
        EXPECT_EQ(MeetingPrepTemplate::rawValue(c.id), c.raw);
        EXPECT_EQ(MeetingPrepTemplate::fromRawValue(c.raw), c.id);
    }
    EXPECT_EQ(MeetingPrepTemplate::defaultLines(MeetingPrepTemplateID::discovery).questions[1].text,
              "What's the cost of doing nothing?");
    const QRegularExpression upperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(upperUuid.match(MeetingPrepLine::create().id).hasMatch());
    EXPECT_FALSE(MeetingPrepTemplate::fromRawValue("Discovery"));
}

TEST(MeetingPrepRecordsTest, ReadinessCountsPartsWithContent)
{
    struct Case {
        const char* name;
        MeetingPrep prep;
        int readiness;
    };
    MeetingPrep spaces;
    spaces.outcomes = {line(" ")};
    spaces.agenda = {line("\n\t")};
    spaces.questions = {line("  ")};
    spaces.links = {"  "};
    MeetingPrep notesOnly;
    notesOnly.notes = "Bring the deck";
    MeetingPrep notesAndLink = notesOnly;
    notesAndLink.links = {"", " https://example.org "};
    MeetingPrep allDone;
    allDone.outcomes = {line("Agree price", true)};
    allDone.questions = {line("Budget?", true)};
    const MeetingPrep fromTemplate =
        MeetingPrep::create("k", "t", "s", MeetingPrepTemplateID::kickoff, now);
    const MeetingPrep blank = MeetingPrep::create("k", "t", "s", MeetingPrepTemplateID::blank, now);
    for (const Case& c : {Case{"white space only", spaces, 0}, Case{"notes", notesOnly, 1},
                          Case{"notes and a link", notesAndLink, 2}, Case{"ticked lines still count", allDone, 2},
                          Case{"a template", fromTemplate, 2}, Case{"blank", blank, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.prep.readiness(), c.readiness);
    }
}

TEST(MeetingPrepRecordsTest, CarriedOverQuestionsSkipThoseAlreadyAskedIgnoringCaseAndSpaces)
{
    MeetingPrep earlier;
    earlier.questions = {line("  Who signs off?  "), line("What budget?"), line("Timeline?", true), line("   "),
                         line("new ONE"), line(" New one ")};
    MeetingPrep sheet;
    sheet.questions = {line("who signs OFF?")};
    sheet.updatedAt = now.addDays(-1);

    sheet.carryOverQuestions(earlier, now);

    EXPECT_EQ(texts(sheet.questions), (QStringList{"who signs OFF?", "What budget?", "new ONE", "New one"}));
    EXPECT_EQ(sheet.updatedAt, now);
    EXPECT_NE(sheet.questions[1].id, earlier.questions[1].id);
    EXPECT_EQ(texts(earlier.unansweredQuestions()), (QStringList{"  Who signs off?  ", "What budget?", "new ONE", " New one "}));

    // Nothing left to carry: only the stamp changes.
    sheet.carryOverQuestions(earlier, now.addSecs(60));
    EXPECT_EQ(sheet.questions.size(), 4);
    EXPECT_EQ(sheet.updatedAt, now.addSecs(60));
}

TEST(MeetingPrepRecordsTest, JsonRoundTripWithWholeSecondDates)
{
    MeetingPrep prep = MeetingPrep::create("2025-03-04T09:30:00Z|Budget", "Budget", "2025-03-04T09:30:00Z",
                                           MeetingPrepTemplateID::clientCheckIn, now.addMSecs(750));
    prep.meetingURL = "https://meet.example.org/abc";
    prep.notes = "n";
    prep.links = {"a", "b"};
    const QJsonObject json = prep.toJson();
    EXPECT_EQ(json.value("createdAt").toString(), "2025-03-04T09:30:00Z");
    EXPECT_EQ(json.value("meetingStart").toString(), "2025-03-04T09:30:00Z");
    EXPECT_EQ(json.value("templateID").toString(), "clientCheckIn");
    const std::optional<MeetingPrep> back = MeetingPrep::fromJson(json);
    ASSERT_TRUE(back);
    MeetingPrep expected = prep;
    expected.createdAt = now;
    expected.updatedAt = now;
    EXPECT_EQ(*back, expected);

    MeetingPrep noStart = prep;
    noStart.meetingStart.reset();
    noStart.meetingURL.reset();
    EXPECT_FALSE(noStart.toJson().contains("meetingStart"));
    EXPECT_FALSE(noStart.toJson().contains("meetingURL"));

    struct Broken {
        const char* name;
        const char* key;
        QJsonValue value;
    };
    for (const Broken& b : {Broken{"fractional seconds", "updatedAt", "2025-03-04T09:30:00.250Z"},
                            Broken{"not ISO-8601", "createdAt", "4 March 2025"},
                            Broken{"seconds since 2001", "createdAt", 762773400.0},
                            Broken{"unknown template", "templateID", "retro"},
                            Broken{"missing notes", "notes", QJsonValue::Undefined},
                            Broken{"a line without isDone", "questions", QJsonArray{QJsonObject{{"id", "x"}, {"text", "y"}}}}}) {
        SCOPED_TRACE(b.name);
        QJsonObject changed = json;
        if (b.value.isUndefined())
            changed.remove(b.key);
        else
            changed.insert(b.key, b.value);
        EXPECT_FALSE(MeetingPrep::fromJson(changed));
    }
}
