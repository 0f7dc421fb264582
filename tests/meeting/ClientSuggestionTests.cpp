#include "meeting/account/ClientSuggestion.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

VeskClientOption client(QString id, QString name, std::optional<QString> email = std::nullopt)
{
    return {std::move(id), std::move(name), std::move(email)};
}

struct SuggestionCase {
    const char* name;
    ClientSuggestionInput input;
    std::optional<ClientSuggestion> expected;
};

ClientSuggestion matched(const char* id, const char* hint)
{
    return {QString::fromUtf8(id), QString::fromUtf8(hint), true};
}

class ClientSuggestionRules : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(ClientSuggestionRules, PickTheFirstRuleThatApplies)
{
    EXPECT_EQ(ClientSuggestions::suggest(GetParam().input), GetParam().expected);
}

std::vector<SuggestionCase> suggestionCases()
{
    const VeskCalendarAttendee own{QStringLiteral("Me Myself"), QStringLiteral("me@example.com")};
    std::vector<SuggestionCase> cases;
    {
        // The address match wins over a title match of a client that comes first.
        ClientSuggestionInput in;
        in.clients = {client("t", "Acme"), client("a", "Globex ", QStringLiteral(" Buyer@Globex.com"))};
        in.attendees = {{QStringLiteral("Someone"), QStringLiteral("buyer@globex.com ")}};
        in.transcriptTitle = QStringLiteral("Weekly acme sync");
        cases.push_back({"address", in, matched("a", "Matched Globex  from calendar invite")});
    }
    {
        // The user's own address never matches a client.
        ClientSuggestionInput in;
        in.clients = {client("a", "Own", QStringLiteral("ME@example.com"))};
        in.calendarUserEmail = QStringLiteral(" me@example.com");
        in.attendees = {own};
        cases.push_back({"own address", in, std::nullopt});
    }
    {
        ClientSuggestionInput in;
        in.clients = {client("x", "Ace"), client("a", " Acme ")};
        in.transcriptTitle = QStringLiteral("Weekly acme sync");
        cases.push_back({"title, four letters", in, matched("a", "Matched  Acme  from meeting title")});
    }
    {
        // The calendar's titles count as well; a three-letter name never matches.
        ClientSuggestionInput in;
        in.clients = {client("x", "Ace"), client("b", "Initech")};
        in.currentMeetingTitle = QStringLiteral("ACE review");
        in.nextMeetingTitle = QStringLiteral("INITECH kickoff");
        cases.push_back({"calendar title", in, matched("b", "Matched Initech from meeting title")});
    }
    {
        ClientSuggestionInput in;
        in.clients = {client("a", "Acme")};
        in.attendees = {{QStringLiteral("Jo"), {}}, {QStringLiteral("Acme Legal"), {}}};
        cases.push_back({"invitee name contains the client", in, matched("a", "Matched Acme from invite name")});
    }
    {
        ClientSuggestionInput in;
        in.clients = {client("a", "Acme Corporation")};
        in.attendees = {{QStringLiteral(" acme "), {}}};
        cases.push_back({"client contains the invitee name", in,
                         matched("a", "Matched Acme Corporation from invite name")});
    }
    {
        // An invitee of two letters is ignored, and so is a client of three.
        ClientSuggestionInput in;
        in.clients = {client("a", "Jo Co"), client("b", "Ace")};
        in.attendees = {{QStringLiteral("Jo"), {}}, {QStringLiteral("Ace Hardware"), {}}};
        cases.push_back({"short names", in, std::nullopt});
    }
    {
        ClientSuggestionInput in;
        in.clients = {client("a", "Acme"), client("b", "Bolt")};
        in.recentClientIDs = {QStringLiteral("b"), QStringLiteral("a")};
        cases.push_back({"recent", in, ClientSuggestion{QStringLiteral("b"), QStringLiteral("Suggested recent client: Bolt"), false}});
    }
    {
        // Only the most recent client is offered, and only while the workspace still has it.
        ClientSuggestionInput in;
        in.clients = {client("a", "Acme")};
        in.recentClientIDs = {QStringLiteral("gone"), QStringLiteral("a")};
        cases.push_back({"recent client gone", in, std::nullopt});
    }
    {
        ClientSuggestionInput in;
        in.transcriptTitle = QStringLiteral("Acme");
        in.recentClientIDs = {QStringLiteral("a")};
        cases.push_back({"no clients", in, std::nullopt});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientSuggestionRules, ::testing::ValuesIn(suggestionCases()),
                         [](const ::testing::TestParamInfo<SuggestionCase>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
