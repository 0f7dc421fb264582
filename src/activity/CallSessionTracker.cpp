#include "activity/CallSessionTracker.h"

#include <QHash>

namespace vesk::CallSessionTracker {

namespace {

const QString blockKeyPrefix = QStringLiteral("call|");

// The web hosts under which the meeting web applications serve their calls.
const QString googleMeetHost = QStringLiteral("meet.google.com");
const QString zoomWebDomain = QStringLiteral("zoom.us");
const QString teamsWebHost = QStringLiteral("teams.microsoft.com");

const QString googleMeet = QStringLiteral("Google Meet");
const QString zoom = QStringLiteral("Zoom");
const QString teams = QStringLiteral("Microsoft Teams");
const QString whatsApp = QStringLiteral("WhatsApp");

const QHash<QString, QString>& platformsByBundleID()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("us.zoom.xos"), zoom},
        {QStringLiteral("net.whatsapp.WhatsApp"), whatsApp},
        {QStringLiteral("com.apple.FaceTime"), QStringLiteral("FaceTime")},
        {QStringLiteral("com.microsoft.teams2"), teams},
        {QStringLiteral("com.microsoft.teams"), teams},
        {QStringLiteral("com.cisco.webexmeetingsapp"), QStringLiteral("Webex")},
    };
    return table;
}

}  // namespace

std::optional<QString> platform(const QString& appName, const QString& bundleID, const QString& windowTitle,
                                const std::optional<QString>& domain)
{
    if (const auto known = platformsByBundleID().constFind(bundleID); known != platformsByBundleID().constEnd())
        return *known;
    const QString title = windowTitle.toLower();
    const QString host = domain.value_or(QString()).toLower();
    if (host.contains(googleMeetHost) || title.contains(QLatin1StringView("google meet")))
        return googleMeet;
    if (host.contains(zoomWebDomain) || title.contains(QLatin1StringView("zoom meeting")))
        return zoom;
    if (host.contains(teamsWebHost) || title.contains(QLatin1StringView("microsoft teams")))
        return teams;
    if (title.contains(QLatin1StringView("whatsapp"))
        && (title.contains(QLatin1StringView("call")) || title.contains(QLatin1StringView("voice"))))
        return whatsApp;
    if (appName.toLower().contains(QLatin1StringView("zoom")) && title.contains(QLatin1StringView("meeting")))
        return zoom;
    return std::nullopt;
}

QString label(const QString& platform, const QString& appName, const QString& windowTitle,
              const std::optional<QString>& domain)
{
    const QString title = windowTitle.trimmed();
    if (!title.isEmpty() && title.compare(appName, Qt::CaseInsensitive) != 0)
        return platform + QStringLiteral(": ") + title;
    if (domain && !domain->isEmpty())
        return platform + QStringLiteral(" (") + *domain + QLatin1Char(')');
    return platform;
}

Detection continueOrStart(const std::optional<Session>& current, const QString& platform, const QString& label,
                          const QDateTime& now)
{
    if (current && current->platform == platform)
        return {*current, blockKeyPrefix + current->key};
    Session session;
    session.key = platform.toLower() + QLatin1Char('|') + QString::number(now.toSecsSinceEpoch() / 60);
    session.platform = platform;
    session.label = label;
    session.startedAt = now;
    return {session, blockKeyPrefix + session.key};
}

}  // namespace vesk::CallSessionTracker
