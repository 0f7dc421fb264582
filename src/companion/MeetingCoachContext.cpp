#include "companion/MeetingCoachContext.h"

#include <algorithm>

namespace vesk {

namespace {
const QString themLabel = QStringLiteral("Them");
const char* const latinScriptLanguages[] = {"en", "fr", "de", "es", "it", "pt", "nl", "pl"};
}  // namespace

bool MeetingCoachContext::isLatinScriptMeeting() const
{
    return std::ranges::any_of(latinScriptLanguages,
                               [&](const char* code) { return language == QLatin1String(code); });
}

QString MeetingCoachContext::mainCounterpart() const
{
    return counterpartNames.isEmpty() ? themLabel : counterpartNames.constFirst();
}

QStringList MeetingCoachContext::knownNames() const
{
    QStringList names{youLabel, mainCounterpart()};
    names += counterpartNames;
    if (clientName && !clientName->isEmpty())
        names << *clientName;
    names.removeDuplicates();
    return names;
}

std::optional<QString> MeetingCoachContext::knownName(const QString& name) const
{
    for (const QString& known : knownNames()) {
        if (known.compare(name, Qt::CaseInsensitive) == 0)
            return known;
    }
    return std::nullopt;
}

QString MeetingCoachContext::speakerLegend() const
{
    QStringList lines{QStringLiteral("Speaker labels in the transcript:"),
                      QStringLiteral("- \"Me\" = %1 (the person recording in Vesk)").arg(youLabel)};
    if (counterpartNames.isEmpty())
        lines << QStringLiteral("- \"Them\" / \"Them 1\" = the other participant(s)");
    else
        lines << QStringLiteral("- \"Them\" / \"Them 1\" = %1 (never call %2 by this name)")
                     .arg(counterpartNames.join(QStringLiteral(", ")), youLabel);
    return lines.join(QLatin1Char('\n'));
}

QString MeetingCoachContext::focusLine() const
{
    const QString title = meetingTitle.toLower();
    for (const char* adsWord : {"meta", "pixel", "ads"}) {
        if (title.contains(QLatin1String(adsWord)))
            return QStringLiteral("Primary focus: Meta/Facebook ads, pixel, Events Manager, datasets, lead tracking, and "
                                  "CRM integrations \u2014 ignore personal chat and unrelated tangents.");
    }
    if (clientName && !clientName->isEmpty())
        return QStringLiteral("Primary focus: deliverables for %1 discussed in this meeting \u2014 ignore unrelated "
                              "personal or social chat.")
            .arg(*clientName);
    if (meetingTitle.isEmpty())
        return QStringLiteral("Primary focus: project decisions and owned next steps.");
    return QStringLiteral("Primary focus: the purpose of \"%1\" \u2014 decisions and owned next steps, not side chat.")
        .arg(meetingTitle);
}

}  // namespace vesk
