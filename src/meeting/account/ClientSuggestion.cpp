#include "meeting/account/ClientSuggestion.h"

#include <QSet>
#include <algorithm>

namespace vesk::ClientSuggestions {

namespace {

QString normalised(const QString& text)
{
    return text.trimmed().toLower();
}

ClientSuggestion matched(const VeskClientOption& client, const char* source)
{
    // The hint names the client as the service sent it, untrimmed.
    return {client.id, QStringLiteral("Matched ") + client.name + QLatin1String(source), true};
}

std::optional<ClientSuggestion> byAddress(const ClientSuggestionInput& input)
{
    const QString ownAddress = normalised(input.calendarUserEmail.value_or(QString()));
    QSet<QString> invitees;
    for (const VeskCalendarAttendee& attendee : input.attendees) {
        const QString address = normalised(attendee.email);
        // The user's own address is in every invitation and says nothing about the client.
        if (!address.isEmpty() && address != ownAddress)
            invitees.insert(address);
    }
    for (const VeskClientOption& client : input.clients)
        if (client.email && invitees.contains(normalised(*client.email)))
            return matched(client, " from calendar invite");
    return std::nullopt;
}

std::optional<ClientSuggestion> byTitle(const ClientSuggestionInput& input)
{
    const QString titles = QStringList{input.transcriptTitle, input.currentMeetingTitle.value_or(QString()),
                                       input.nextMeetingTitle.value_or(QString())}
                               .join(QLatin1Char(' '))
                               .toLower();
    for (const VeskClientOption& client : input.clients) {
        const QString name = client.name.trimmed();
        if (name.size() >= minimumClientNameLength && titles.contains(name.toLower()))
            return matched(client, " from meeting title");
    }
    return std::nullopt;
}

std::optional<ClientSuggestion> byInviteeName(const ClientSuggestionInput& input)
{
    QStringList names;
    for (const VeskCalendarAttendee& attendee : input.attendees) {
        const QString name = normalised(attendee.name);
        if (name.size() >= minimumInviteeNameLength)
            names.append(name);
    }
    for (const VeskClientOption& client : input.clients) {
        const QString name = client.name.toLower();
        if (name.size() < minimumClientNameLength)
            continue;
        const bool related = std::any_of(names.cbegin(), names.cend(), [&](const QString& invitee) {
            return invitee.contains(name) || name.contains(invitee);
        });
        if (related)
            return matched(client, " from invite name");
    }
    return std::nullopt;
}

std::optional<ClientSuggestion> byRecentChoice(const ClientSuggestionInput& input)
{
    if (input.recentClientIDs.isEmpty())
        return std::nullopt;
    const QString& recent = input.recentClientIDs.constFirst();
    const auto client = std::find_if(input.clients.cbegin(), input.clients.cend(),
                                     [&](const VeskClientOption& option) { return option.id == recent; });
    if (client == input.clients.cend())
        return std::nullopt;
    return ClientSuggestion{client->id, QStringLiteral("Suggested recent client: ") + client->name, false};
}

}  // namespace

std::optional<ClientSuggestion> suggest(const ClientSuggestionInput& input)
{
    if (input.clients.isEmpty())
        return std::nullopt;
    for (const auto rule : {byAddress, byTitle, byInviteeName, byRecentChoice})
        if (auto suggestion = rule(input))
            return suggestion;
    return std::nullopt;
}

}  // namespace vesk::ClientSuggestions
